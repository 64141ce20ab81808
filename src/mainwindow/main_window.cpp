#include "mainwindow/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QScrollBar>
#include <QSpinBox>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>

#include "assets/asset_path.h"
#include "cover/cover_window.h"
#include "mainwindow/colour_scheme.h"
#include "mainwindow/qt_geometry.h"
#include "mainwindow/start_page_geometry.h"
#include "mainwindow/textured_panel.h"
#include "mainwindow/thumbnail_sheet.h"
#include "options/colour.h"
#include "options/font_style.h"
#include "options/option_keys.h"
#include "options/options_file.h"
#include "picture/decode_service.h"
#include "picture/picture_decoder.h"
#include "picture/scale_nearest.h"
#include "platform/user_dialogs.h"
#include "store/store_error.h"
#include "store/store_reader.h"
#include "store/text255.h"

namespace kadrion {
namespace {

constexpr int kButtonWidth = 39;
constexpr int kButtonHeight = 37;
constexpr int kButtonTop = 2;
constexpr uint32_t kStatusBarStartColour = 16113868;  // RGB(204, 224, 245)
constexpr int kWheelStep = 40;                        // pixels a wheel notch scrolls
const QString kPleaseWait = QStringLiteral("Подождите пожалуйста");

const QString kDatabaseVersion = QStringLiteral("3.0");

// Hints may carry a Windows line break; a tooltip breaks on '\n'.
QString HintText(const QString& hint) {
  return QString(hint).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

QIcon AssetIcon(const QString& name) { return QIcon(AssetPath(qPrintable(name))); }

void ApplyGeometry(QWidget* widget, const Rect& r) { widget->setGeometry(ToQRect(r)); }

}  // namespace

MainWindow::MainWindow(const QString& program_folder, UserDialogs& dialogs, QWidget* parent)
    : QWidget(parent), dialogs_(dialogs) {
  state_.ProgramFolder = program_folder;
  setObjectName(QStringLiteral("TForm2"));
  setWindowTitle(QStringLiteral("Кадрион"));
  setWindowIcon(AssetIcon(QStringLiteral("kadrion.png")));
  setMinimumSize(200, 200);

  grid_area_ = new QFrame(this);
  grid_area_->setObjectName(QStringLiteral("Bevel2"));
  grid_area_->setFrameShape(QFrame::NoFrame);
  decode_service_ = std::make_unique<DecodeService>();
  sheet_ = new ThumbnailSheet(*decode_service_, program_folder, grid_area_);
  cover_loader_ = std::make_unique<DecodeClient>(*decode_service_);
  connect(cover_loader_.get(), &DecodeClient::Ready, this,
          [this](int index, const QImage& image, QSize, bool failed) { OnAlbumCover(index, image, failed); });

  scroll_bar_ = new QScrollBar(Qt::Vertical, this);
  scroll_bar_->setObjectName(QStringLiteral("ScrollBar1"));
  scroll_bar_->setRange(0, 0);
  scroll_bar_->setSingleStep(kWheelStep);
  connect(scroll_bar_, &QScrollBar::valueChanged, this, [this](int value) {
    sheet_->move(0, -value);
    sheet_->SetViewport(value, grid_area_->height());
  });

  BuildCaptionPanel();

  status_bar_ = new QStatusBar(this);
  status_bar_->setObjectName(QStringLiteral("StatusBar1"));
  status_bar_->setSizeGripEnabled(false);
  status_bar_->setAutoFillBackground(true);

  start_page_ = new TexturedPanel(this);
  start_page_->setObjectName(QStringLiteral("LMDPanelFill1"));
  auto* album_list = new QFrame(start_page_);
  album_list->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  album_list_ = album_list;
  album_list_->setObjectName(QStringLiteral("RadioPanel"));
  QFont list_font = album_list_->font();
  list_font.setBold(true);
  list_font.setPixelSize(13);
  album_list_->setFont(list_font);
  album_list_->hide();

  BuildToolBar();
  ConnectCaptionPanel();
  BuildPictureMenu();

  // The design pictures; the colour scheme tints copies of them.
  caption_panel_->SetFill(QImage(AssetPath("caption.png")));
  sheet_->SetFill(QImage(AssetPath("sheet.png")));
  start_page_->SetFill(sheet_->Fill());
  tool_bar_->SetFill(QImage(AssetPath("toolbar.png")));
}

MainWindow::~MainWindow() = default;

QToolButton* MainWindow::AddToolButton(const char* name, int left, int width, const QString& hint,
                                       const QString& icon, bool enabled) {
  auto* button = new QToolButton(tool_bar_);
  button->setObjectName(QString::fromLatin1(name));
  button->setAutoRaise(true);
  button->setGeometry(left, kButtonTop, width, kButtonHeight);
  button->setToolTip(HintText(hint));
  button->setIcon(AssetIcon(icon));
  button->setIconSize(QSize(width == kButtonWidth ? 32 : 48, 32));
  button->setEnabled(enabled);
  return button;
}

void MainWindow::BuildToolBar() {
  tool_bar_ = new TexturedPanel(this);
  tool_bar_->setObjectName(QStringLiteral("ToolBar1"));

  album_plate_ = new GradientLabel(QStringLiteral("Альбом: "), tool_bar_);
  album_plate_->setObjectName(QStringLiteral("LMDLabelFill1"));
  album_plate_->setGeometry(16, 9, 77, 23);

  album_selector_ = new QComboBox(tool_bar_);
  album_selector_->setObjectName(QStringLiteral("ComboBoxEx2"));
  album_selector_->setGeometry(97, 9, 147, 23);
  album_selector_->setIconSize(QSize(16, 16));
  album_selector_->setMaxVisibleItems(8);
  connect(album_selector_, &QComboBox::activated, this, &MainWindow::ComboBoxEx2Click);

  AddToolButton("SpeedButton1", 258, kButtonWidth, QStringLiteral("Добавить новый альбом"),
                QStringLiteral("add_album.png"), true);
  album_buttons_.push_back(AddToolButton("SpeedButton3", 298, kButtonWidth,
                                         QStringLiteral("Переименовать альбом"),
                                         QStringLiteral("rename_album.png"), false));
  album_buttons_.push_back(AddToolButton("SpeedButton4", 338, kButtonWidth, QStringLiteral("Удалить альбом"),
                                         QStringLiteral("delete_album.png"), false));

  column_spin_ = new QSpinBox(tool_bar_);
  column_spin_->setObjectName(QStringLiteral("SpinEdit1"));
  column_spin_->setRange(0, 20);
  column_spin_->setGeometry(396, 9, 44, 23);
  column_spin_->setToolTip(QStringLiteral("Столбцы"));
  row_spin_ = new QSpinBox(tool_bar_);
  row_spin_->setObjectName(QStringLiteral("SpinEdit2"));
  row_spin_->setRange(0, 10);
  row_spin_->setGeometry(444, 9, 44, 23);
  row_spin_->setToolTip(QStringLiteral("Строки"));
  connect(column_spin_, &QSpinBox::valueChanged, this, &MainWindow::SpinEdit1Change);
  connect(row_spin_, &QSpinBox::valueChanged, this, &MainWindow::SpinEdit2Change);

  sound_button_ = AddToolButton("SpeedButton6", 512, kButtonWidth, QStringLiteral("Вкл / выкл звук"),
                                QStringLiteral("sound_on.png"), true);
  sound_button_->setIconSize(QSize(22, 22));
  sound_button_->setStyleSheet(QStringLiteral("QToolButton { padding-bottom: 12px; }"));
  sound_label_ = new QLabel(QStringLiteral("вкл"), tool_bar_);
  sound_label_->setObjectName(QStringLiteral("Label1"));
  QFont bold = sound_label_->font();
  bold.setBold(true);
  sound_label_->setFont(bold);
  sound_label_->setAttribute(Qt::WA_TransparentForMouseEvents);
  sound_label_->adjustSize();
  sound_label_->move(512, 24);

  album_buttons_.push_back(AddToolButton("SpeedButton7", 554, kButtonWidth,
                                         QStringLiteral("Выбрать обложку для альбома"),
                                         QStringLiteral("cover.png"), false));
  album_buttons_.push_back(AddToolButton("SpeedButton12", 596, kButtonWidth, QStringLiteral("Выбрать фон"),
                                         QStringLiteral("background.png"), false));
  album_buttons_.push_back(AddToolButton("SpeedButton19", 638, kButtonWidth,
                                         QStringLiteral("Выбрать музыкальное сопровождение\r\nдля альбома"),
                                         QStringLiteral("music.png"), false));
  album_buttons_.push_back(AddToolButton("SpeedButton9", 680, kButtonWidth, QStringLiteral("Слайд шоу"),
                                         QStringLiteral("slide_show.png"), false));
  album_buttons_.push_back(AddToolButton("SpeedButton10", 722, kButtonWidth,
                                         QStringLiteral("Добавить картинки\r\nиз другой папки"),
                                         QStringLiteral("add_pictures.png"), false));
  export_button_ = AddToolButton("SpeedButton11", 0, kExportButtonWidth, QStringLiteral("Экспорт кадрионов"),
                                 QStringLiteral("export.png"), true);
  settings_button_ = AddToolButton("SpeedButton8", 0, kSettingsButtonWidth, QStringLiteral("Настройки"),
                                   QStringLiteral("settings.png"), true);
  about_button_ = AddToolButton("SpeedButton5", 0, kAboutButtonWidth, QStringLiteral("О программе"),
                                QStringLiteral("about.png"), true);
}

void MainWindow::ConnectCaptionPanel() {
  connect(sheet_, &ThumbnailSheet::CellPressed, this,
          [this](int cell, Qt::MouseButton) { CellMouseDown(cell); });
  connect(sheet_, &ThumbnailSheet::CellClicked, this, &MainWindow::SelectCell);
  connect(sheet_, &ThumbnailSheet::SheetClicked, this, &MainWindow::Panel2Click);
  connect(sheet_, &ThumbnailSheet::CellMouseMove, this, &MainWindow::FocusSheet);
  connect(sheet_, &ThumbnailSheet::SheetMouseMove, this, &MainWindow::FocusSheet);
  // ThumbnailSheet::CellDoubleClicked is where the full-screen viewer will open on the cell.
  tool_bar_->setMouseTracking(true);
  tool_bar_->installEventFilter(this);
  scroll_bar_->installEventFilter(this);
  for (QLineEdit* edit : caption_edits_) {
    connect(edit, &QLineEdit::textChanged, this, [this] { state_.CaptionsDirty = true; });
    edit->installEventFilter(this);
  }
  connect(calendar_button_, &QToolButton::clicked, this, &MainWindow::CalendarClick);
  scroll_timer_ = new QTimer(this);
  scroll_timer_->setObjectName(QStringLiteral("Timer1"));
  scroll_timer_->setInterval(50);
  connect(scroll_timer_, &QTimer::timeout, this, &MainWindow::Timer1Timer);
  for (QToolButton* button : scroll_buttons_) {
    connect(button, &QToolButton::pressed, this, [this, button] {
      scroll_timer_->setProperty("tag", button->property("tag"));
      scroll_timer_->start();
    });
    connect(button, &QToolButton::released, scroll_timer_, &QTimer::stop);
  }
  // Every toolbar command first lets go of the title edit's focus and, but for the sound
  // toggle, stores the pending captions.
  for (QToolButton* button : tool_bar_->findChildren<QToolButton*>()) {
    connect(button, &QToolButton::clicked, this, [this, button] {
      state_.EditFocusHeld = false;
      if (button != sound_button_) StorePendingCaptions();
    });
  }
  connect(tool_bar_->findChild<QToolButton*>(QStringLiteral("SpeedButton1")), &QToolButton::clicked, this,
          &MainWindow::AddAlbum);
  connect(tool_bar_->findChild<QToolButton*>(QStringLiteral("SpeedButton4")), &QToolButton::clicked, this,
          &MainWindow::DeleteAlbum);
  connect(tool_bar_->findChild<QToolButton*>(QStringLiteral("SpeedButton10")), &QToolButton::clicked, this,
          &MainWindow::AddPictures);
}

void MainWindow::BuildCaptionPanel() {
  caption_panel_ = new TexturedPanel(this);
  caption_panel_->setObjectName(QStringLiteral("Panel3"));
  const std::array<const char*, 3> label_names = {"Label4", "Label5", "Label6"};
  const std::array<QString, 3> label_texts = {QStringLiteral("Заголовок"), QStringLiteral("Дата"),
                                              QStringLiteral("Описание")};
  const std::array<const char*, 3> edit_names = {"Edit1", "Edit2", "Edit3"};
  const std::array<int, 3> tops = {3, 27, 51};
  for (size_t i = 0; i < 3; ++i) {
    auto* label = new QLabel(label_texts[i], caption_panel_);
    label->setObjectName(QString::fromLatin1(label_names[i]));
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    label->setGeometry(8, tops[i] + 2, 76, 18);
    caption_labels_[i] = label;
    auto* edit = new QLineEdit(caption_panel_);
    edit->setObjectName(QString::fromLatin1(edit_names[i]));
    edit->setMaxLength(255);
    edit->setGeometry(kEditLeft, tops[i], 100, 22);
    caption_edits_[i] = edit;
  }
  // Tab order: description, title, date.
  setTabOrder(caption_edits_[2], caption_edits_[0]);
  setTabOrder(caption_edits_[0], caption_edits_[1]);

  calendar_button_ = new QToolButton(caption_panel_);
  calendar_button_->setObjectName(QStringLiteral("SpeedButton2"));
  calendar_button_->setAutoRaise(true);
  calendar_button_->setIcon(AssetIcon(QStringLiteral("date.png")));
  calendar_button_->setGeometry(kEditLeft - 24, 27, 22, 22);

  const std::array<QString, 2> arrows = {QStringLiteral("scroll_left.png"),
                                         QStringLiteral("scroll_right.png")};
  for (int i = 0; i < 6; ++i) {
    auto* button = new QToolButton(caption_panel_);
    button->setObjectName(QStringLiteral("SpeedButton%1").arg(13 + i));
    button->setAutoRaise(true);
    button->setIcon(AssetIcon(arrows[static_cast<size_t>(i / 3)]));
    button->setProperty("tag", i % 3 * 2 + i / 3 + 1);
    button->setGeometry(0, tops[static_cast<size_t>(i % 3)], kScrollButtonWidth, 22);
    scroll_buttons_[static_cast<size_t>(i)] = button;
  }
  caption_panel_->hide();
}

void MainWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  FirstShow();
}

void MainWindow::FirstShow() {
  if (first_shown_) return;
  first_shown_ = true;
  const bool options_existed = QFileInfo::exists(state_.OptionsPath());
  CheckDatabaseVersion(options_existed);
  WriteDefaultCover();
  const OptionsFile options(state_.OptionsPath().toStdString());
  column_spin_->setValue(Read(options, kCountWidth));
  row_spin_->setValue(Read(options, kCountHeight));
  RestoreGeometry();
  master_fills_ = {caption_panel_->Fill(), sheet_->Fill(), tool_bar_->Fill()};
  column_spin_->setValue(state_.ColumnCount);
  row_spin_->setValue(state_.RowCount);
  scroll_bar_->setMaximum(std::max(sheet_->height() - grid_area_->height(), 0));
  QPalette palette = status_bar_->palette();
  palette.setColor(QPalette::Window, ToQColor(kStatusBarStartColour));
  status_bar_->setPalette(palette);
  ApplyOptions();
  LoadAlbumList();
  ready_ = true;
  emit FirstShowFinished();
}

void MainWindow::CheckDatabaseVersion(bool options_existed) {
  const OptionsFile options(state_.OptionsPath().toStdString());
  const QString version = QString::fromStdString(Read(options, kVersion));
  if (version == kDatabaseVersion) return;
  if (version == QLatin1String("0")) {
    if (!options_existed) return;
    dialogs_.Information(this, QStringLiteral("Требуется обновление базы"));
  } else {
    dialogs_.Information(this, QStringLiteral("Несоответствие версии базы"));
  }
  WriteOption([&](OptionsFile& file) { Write(file, kVersion, kDatabaseVersion.toStdString()); });
}

void MainWindow::WriteDefaultCover() {
  const QString path = state_.DataFile(QStringLiteral("Obl.dat"));
  if (QFileInfo::exists(path)) return;
  QFile cover_source(AssetPath("obl.jpg"));
  QFile cover(path);
  if (!cover_source.open(QIODevice::ReadOnly)) return;
  const QByteArray bytes = cover_source.readAll();
  if (!cover.open(QIODevice::WriteOnly) || cover.write(bytes) != bytes.size() || !cover.flush()) {
    cover.remove();
    ReportWriteFailure(QStringLiteral("%1: %2").arg(path, cover.errorString()));
  }
}

void MainWindow::RestoreGeometry() {
  const OptionsFile options(state_.OptionsPath().toStdString());
  const QRect screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry()
                                                        : QRect(0, 0, 1024, 768);
  const int left = Read(options, kWindowLeft);
  const int top = Read(options, kWindowTop);
  const int width = Read(options, kWindowWidth, screen.width());
  const int height = Read(options, kWindowHeight, screen.height());
  move(left, top);
  resize(std::max(width, minimumWidth()), std::max(height, minimumHeight()));
}

template <typename Write>
void MainWindow::WriteOption(Write&& write) {
  try {
    OptionsFile file(state_.OptionsPath().toStdString());
    write(file);
  } catch (const OptionsWriteError& error) {
    ReportWriteFailure(QString::fromStdString(error.what()));
  }
}

void MainWindow::ReportWriteFailure(const QString& detail) {
  if (write_failure_reported_) return;
  write_failure_reported_ = true;
  dialogs_.Information(this,
                       QStringLiteral("Не удаётся сохранить настройки в папке программы.\n%1\n"
                                      "Программа продолжит работу, но изменения настроек не сохранятся.")
                           .arg(detail));
}

void MainWindow::ReportStoreProblem(const QString& text) { dialogs_.Information(this, text); }

void MainWindow::SpinEdit1Change(int value) {
  state_.ColumnCount = value;
  WriteOption([&](OptionsFile& file) { Write(file, kCountWidth, value); });
  LayoutCells();
}

void MainWindow::SpinEdit2Change(int value) {
  state_.RowCount = value;
  WriteOption([&](OptionsFile& file) { Write(file, kCountHeight, value); });
  LayoutCells();
}

void MainWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  FormResize();
}

void MainWindow::FormResize() {
  WindowLayoutInput in;
  in.client_width = width();
  in.client_height = height();
  in.last_cell_bottom = sheet_->LastCellBottom();
  in.sound_button_left = sound_button_->x();
  in.sound_button_width = sound_button_->width();
  in.sound_label_width = sound_label_->width();
  in.album_list = Size{album_list_->width(), album_list_->height()};
  const WindowLayout layout = ComputeWindowLayout(in);

  ApplyGeometry(tool_bar_, layout.toolbar);
  ApplyGeometry(grid_area_, layout.grid_area);
  sheet_->setGeometry(0, sheet_->y(), std::max(layout.sheet.width, 0), std::max(layout.sheet.height, 0));
  scroll_bar_->setMaximum(layout.scroll_maximum);
  ApplyGeometry(scroll_bar_, layout.scroll_bar);
  ApplyGeometry(status_bar_, layout.status_bar);
  ApplyGeometry(caption_panel_, layout.caption_panel);
  for (QLineEdit* edit : caption_edits_) edit->resize(std::max(layout.edit_width, 0), edit->height());
  for (size_t i = 0; i < scroll_buttons_.size(); ++i) {
    QToolButton* button = scroll_buttons_[i];
    button->move(i < 3 ? layout.scroll_buttons_left : layout.scroll_buttons_second_left, button->y());
  }
  ApplyGeometry(start_page_, layout.start_page);
  about_button_->move(layout.about_button_left, kButtonTop);
  settings_button_->move(layout.settings_button_left, kButtonTop);
  export_button_->move(layout.export_button_left, kButtonTop);
  sound_label_->move(layout.sound_label_left, sound_label_->y());
  if (album_list_->isVisible()) album_list_->move(layout.album_list_left, layout.album_list_top);
  LayoutCells();
}

void MainWindow::LayoutCells() {
  const CellLayout layout = sheet_->LayoutCells(Size{grid_area_->width(), grid_area_->height()},
                                                state_.ColumnCount, state_.RowCount);
  SetSheetHeight(layout.sheet_height);
}

void MainWindow::FitSheetToCells() {
  const std::optional<int> last = sheet_->LastCellBottom();
  const int grid_height = grid_area_->height();
  SetSheetHeight(last ? std::max(grid_height, *last + kCellBottomMargin) : grid_height);
}

void MainWindow::SetSheetHeight(int height) {
  sheet_->setGeometry(0, 0, sheet_->width(), std::max(height, 0));
  scroll_bar_->setMaximum(std::max(sheet_->height() - grid_area_->height(), 0));
  scroll_bar_->setPageStep(std::max(grid_area_->height(), 1));
  ScrollTo(0);
}

void MainWindow::ScrollTo(int position) {
  scroll_bar_->setValue(position);
  // setValue says nothing when the value stays; the sheet follows all the same.
  sheet_->move(0, -scroll_bar_->value());
  sheet_->SetViewport(scroll_bar_->value(), grid_area_->height());
}

void MainWindow::wheelEvent(QWheelEvent* event) {
  const int delta = event->angleDelta().y();
  ScrollTo(scroll_bar_->value() - delta / 3);
  event->ignore();
}

int MainWindow::OpenAlbumKey() const { return album_selector_->currentIndex() + 1; }

void MainWindow::LoadAlbumList() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  cover_loader_->CancelAll();
  for (auto it = album_list_items_.rbegin(); it != album_list_items_.rend(); ++it) {
    delete it->cover;
    delete it->frame;
    delete it->label;
  }
  album_list_items_.clear();
  album_selector_->clear();
  album_list_->hide();

  std::vector<AlbumListItem> albums;
  try {
    albums = ReadAlbumList(state_.DatabasePath().toStdString());
  } catch (const StoreError& error) {
    ReportStoreProblem(QString::fromStdString(error.what()));
  }
  const Size page{start_page_->width(), start_page_->height()};
  if (!albums.empty()) {
    const int icon_size = state_.options.IconSize;
    const StartPageGrid grid = ComputeStartPageGrid(static_cast<int>(albums.size()), icon_size, page);
    album_list_->resize(std::max(grid.panel.width, 0), std::max(grid.panel.height, 0));
    const QIcon no_cover = AssetIcon(QStringLiteral("kadrion_16.png"));
    for (const AlbumListItem& album : albums) {
      const QString name = QString::fromStdString(album.AlbumName);
      AlbumListItemControls item;
      item.label = new QLabel(name, album_list_);
      item.label->setToolTip(name);
      item.label->adjustSize();
      item.label_rect =
          AlbumLabelRect(grid, icon_size, album.index, Size{item.label->width(), item.label->height()});
      ApplyGeometry(item.label, item.label_rect);
      item.label->setCursor(Qt::PointingHandCursor);
      item.label->setProperty("tag", album.AlbumKey);
      item.label->installEventFilter(this);
      album_selector_->addItem(no_cover, name);
      const QString cover = QString::fromStdString(album.cover);
      std::optional<QSize> natural;
      if (!cover.isEmpty() && KindOf(cover) != PictureKind::kUnknown) natural = ProbePictureSize(cover);
      item.frame = new QFrame(album_list_);
      item.frame->setFrameStyle(QFrame::Box | QFrame::Plain);
      item.cover = new QLabel(album_list_);
      item.cover->setScaledContents(true);
      item.cover->setToolTip(name);
      item.cover->setCursor(Qt::PointingHandCursor);
      item.cover->setProperty("tag", album.AlbumKey);
      item.cover->installEventFilter(this);
      const Size picture = natural ? Size{natural->width(), natural->height()} : Size{};
      const Rect cover_rect = AlbumCoverRect(icon_size, item.label_rect, picture);
      ApplyGeometry(item.cover, cover_rect);
      ApplyGeometry(item.frame, Rect{cover_rect.left - 1, cover_rect.top - 1, cover_rect.width + 2,
                                     cover_rect.height + 2});
      item.frame->lower();
      if (natural) {
        cover_loader_->Request(album.index, cover,
                               QSize(std::max(cover_rect.width, 1), std::max(cover_rect.height, 1)),
                               -album.index);
      } else {
        item.cover->setPixmap(AssetIcon(QStringLiteral("kadrion.png")).pixmap(64, 64));
      }
      album_list_items_.push_back(item);
    }
    album_list_->show();
  }
  // Nothing is open yet: the selector shows no album until one is picked.
  album_selector_->setCurrentIndex(-1);
  album_list_->move((page.width - album_list_->width()) / 2, (page.height - album_list_->height()) / 2);
  QApplication::restoreOverrideCursor();
}

void MainWindow::OnAlbumCover(int index, const QImage& image, bool failed) {
  if (index < 0 || static_cast<size_t>(index) >= album_list_items_.size()) return;
  AlbumListItemControls& item = album_list_items_[static_cast<size_t>(index)];
  if (failed || image.isNull()) {
    item.cover->setPixmap(AssetIcon(QStringLiteral("kadrion.png")).pixmap(64, 64));
    return;
  }
  item.cover->setPixmap(QPixmap::fromImage(image));
  QImage icon;
  if (ScaleBitmapNearest(icon, image, 15, 15))
    album_selector_->setItemIcon(index, QIcon(QPixmap::fromImage(icon)));
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == caption_edits_[0] && event->type() == QEvent::MouseButtonRelease)
    state_.EditFocusHeld = true;
  if (event->type() == QEvent::KeyRelease &&
      std::find(caption_edits_.begin(), caption_edits_.end(), watched) != caption_edits_.end()) {
    CaptionKeyUp(static_cast<QKeyEvent*>(event)->key());
    return true;
  }
  if (watched == scroll_bar_ && event->type() == QEvent::MouseButtonRelease) StorePendingCaptions();
  // The wheel over the scroll bar scrolls the sheet as over the rest of the window, 40 pixels a notch.
  if (watched == scroll_bar_ && event->type() == QEvent::Wheel) {
    wheelEvent(static_cast<QWheelEvent*>(event));
    return true;
  }
  if (watched == tool_bar_ && event->type() == QEvent::MouseMove) FocusSheet();
  if (event->type() == QEvent::MouseButtonRelease && watched->parent() == album_list_) {
    const QVariant tag = watched->property("tag");
    if (tag.isValid()) {
      OpenAlbumFromList(tag.toInt());
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void MainWindow::CaptionKeyUp(int key) {
  if (key == Qt::Key_Escape) {
    close();
  } else if (key == Qt::Key_Return || key == Qt::Key_Enter) {
    StorePendingCaptions();
  }
}

void MainWindow::keyReleaseEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    close();
    return;
  }
  QWidget::keyReleaseEvent(event);
}

void MainWindow::EnableAlbumCommands() {
  for (QToolButton* button : album_buttons_) button->setEnabled(true);
}

void MainWindow::ShowCoverWindow() {
  state_.CoverMayClose = false;
  CoverWindow* cover = CoverWindow::ShowCover(state_, album_selector_->currentIndex(), this);
  cover->repaint();
}

void MainWindow::ComboBoxEx2Click(int index) {
  if (index < 0) return;
  caption_panel_->show();
  StorePendingCaptions();
  HighlightCell(-1);
  ShowCoverWindow();
  if (state_.AlbumShown) {
    RedisplayAlbum();
  } else {
    start_page_->hide();
    ShowAlbum();
  }
  EnableAlbumCommands();
  ForgetCaptions();
  scroll_bar_->setFocus();
}

void MainWindow::OpenAlbumFromList(int key) {
  start_page_->hide();
  caption_panel_->show();
  album_selector_->setCurrentIndex(key - 1);
  ShowCoverWindow();
  ShowAlbum();
  EnableAlbumCommands();
  scroll_bar_->setFocus();
}

void MainWindow::ShowAlbum() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  status_bar_->showMessage(kPleaseWait);
  const int key = OpenAlbumKey();
  shown_album_key_ = key;
  const std::filesystem::path database = state_.DatabasePath().toStdString();
  const Size grid{grid_area_->width(), grid_area_->height()};
  try {
    if (const std::optional<AlbumRecord> album = FindAlbum(database, key))
      LoadBackground(album->BackgroundFile);
    int column = 1;
    int row = 1;
    for (const AlbumPicture& picture : ReadAlbumPictures(database, key)) {
      // A picture whose file is gone gets no cell and takes no place.
      if (!IsExistingFile(picture.FileName)) continue;
      sheet_->BuildCell(column, row, QString::fromStdString(picture.FileName), picture.PictureNumber, grid,
                        state_.ColumnCount, state_.RowCount);
      if (column < state_.ColumnCount) {
        ++column;
      } else {
        column = 1;
        ++row;
      }
    }
  } catch (const StoreError& error) {
    ReportStoreProblem(QString::fromStdString(error.what()));
  }
  state_.AlbumShown = true;
  FitSheetToCells();
  status_bar_->clearMessage();
  QApplication::restoreOverrideCursor();
  state_.CoverMayClose = true;
}

void MainWindow::LoadBackground(const std::string& background_file) {
  if (background_file.empty() || !IsExistingFile(background_file)) {
    sheet_->SetFill(start_page_->Fill());
    state_.AlbumHasBackground = false;
    return;
  }
  QImage fill;
  if (IsExtension(background_file, "BMP") || IsExtension(background_file, "JPG")) {
    const DecodeResult decoded = DecodePicture(QString::fromStdString(background_file));
    state_.AlbumHasBackground = true;
    background_bitmap_ = decoded.image;
    fill = decoded.image;
    const int sheet_width = sheet_->width();
    if (!fill.isNull() && fill.width() > sheet_width && sheet_width > 0) {
      const int height = RoundHalfEven(static_cast<double>(fill.height()) * sheet_width / fill.width());
      QImage scaled;
      if (ScaleBitmapNearest(scaled, fill, sheet_width, std::max(height, 1))) fill = scaled;
    }
  }
  sheet_->SetFill(fill);
}

void MainWindow::ClearCells() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  status_bar_->showMessage(kPleaseWait);
  sheet_->ClearCells();
  status_bar_->clearMessage();
  QApplication::restoreOverrideCursor();
}

void MainWindow::RedisplayAlbum() {
  if (!state_.AlbumShown) return;
  ClearCells();
  ScrollTo(0);
  ShowAlbum();
}

void MainWindow::ApplyOptions() {
  const OptionsFile options(state_.OptionsPath().toStdString());
  QFont font = caption_edits_[0]->font();
  font.setFamily(QString::fromStdString(Read(options, kFontName)));
  font.setPointSize(std::max(Read(options, kFontSize), 1));
  FontStyleFlags style{font.bold(), font.italic(), font.underline(), font.strikeOut()};
  style = ApplyFontStyleText(Read(options, kFontStyle), style);
  font.setBold(style.bold);
  font.setItalic(style.italic);
  font.setUnderline(style.underline);
  font.setStrikeOut(style.strike_out);
  const QColor font_colour = ToQColor(static_cast<uint32_t>(Read(options, kFontColor)));
  for (QLineEdit* edit : caption_edits_) {
    edit->setFont(font);
    QPalette palette = edit->palette();
    palette.setColor(QPalette::Text, font_colour);
    edit->setPalette(palette);
  }

  AppliedOptions& o = state_.options;
  o.ShowNum = Read(options, kShowNum);
  o.ShowFile = Read(options, kShowFile);
  o.AskBeforeSave = !Read(options, kAskSave);
  o.TransparentPanel = Read(options, kTransparentPanel);
  o.Color = static_cast<uint32_t>(Read(options, kColor));
  o.StartOpen = Read(options, kStartOpen);
  o.IconSize = Read(options, kIconSize);
  o.SoundOnly = Read(options, kSoundOnly);
  o.Tray = Read(options, kTray);
  o.FileNameDesc = Read(options, kFileNameDesc);
  o.SongRound = Read(options, kSongRound);

  const uint32_t colour = o.Color;
  QPalette window_palette = palette();
  window_palette.setColor(QPalette::Window, ToQColor(colour));
  setPalette(window_palette);

  caption_panel_->SetFill(TintPicture(master_fills_[0], colour));
  const QImage sheet_fill = TintPicture(master_fills_[1], colour);
  start_page_->SetFill(sheet_fill);
  if (!state_.AlbumHasBackground) sheet_->SetFill(sheet_fill);
  tool_bar_->SetFill(TintPicture(master_fills_[2], colour));

  for (QWidget* widget : std::initializer_list<QWidget*>{status_bar_, scroll_bar_}) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, ToQColor(colour));
    palette.setColor(QPalette::Button, ToQColor(colour));
    widget->setPalette(palette);
  }
  for (QSpinBox* spin : {column_spin_, row_spin_}) {
    QPalette palette = spin->palette();
    palette.setColor(QPalette::Base, ToQColor(FieldColor(colour)));
    spin->setPalette(palette);
  }
  const QColor inverse = ToQColor(InverseColor(colour));
  std::vector<QWidget*> inverse_texts = {sound_label_, album_list_};
  inverse_texts.insert(inverse_texts.end(), caption_labels_.begin(), caption_labels_.end());
  for (QWidget* widget : inverse_texts) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, inverse);
    widget->setPalette(palette);
  }
  album_plate_->SetColours(inverse, ToQColor(ShadeColor(colour)));
  sheet_->SetLook(SheetLook{o.ShowNum, o.ShowFile, o.TransparentPanel, caption_panel_->Fill()});
}

void MainWindow::RestoreAndRaise() {
  // While the splash is still up the window is not there to bring back yet.
  if (!first_shown_) return;
  if (isMinimized()) showNormal();
  show();
  raise();
  activateWindow();
}

void MainWindow::closeEvent(QCloseEvent* event) {
  StorePendingCaptions();
  hide();
  ClearCells();
  master_fills_ = {};
  background_bitmap_ = QImage();
  WriteOption([&](OptionsFile& file) {
    Write(file, kWindowLeft, x());
    Write(file, kWindowTop, y());
    Write(file, kWindowWidth, width());
    Write(file, kWindowHeight, height());
  });
  event->accept();
  emit Closed();
}

}  // namespace kadrion
