#include "mainwindow/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QScrollBar>
#include <QSpinBox>
#include <QStatusBar>
#include <QToolButton>
#include <QWheelEvent>

#include "assets/asset_path.h"
#include "cover/cover_window.h"
#include "dialogs/add_album_dialog.h"
#include "mainwindow/caption_panel.h"
#include "mainwindow/colour_scheme.h"
#include "mainwindow/error_boundary.h"
#include "mainwindow/picture_menu.h"
#include "mainwindow/qt_geometry.h"
#include "mainwindow/sheet_area.h"
#include "mainwindow/start_page.h"
#include "mainwindow/thumbnail_sheet.h"
#include "mainwindow/tool_bar.h"
#include "options/option_keys.h"
#include "options/options_file.h"
#include "picture/scale_nearest.h"
#include "platform/user_dialogs.h"
#include "session/album_session.h"
#include "session/options_in_effect.h"
#include "session/pending_captions.h"
#include "session/program_files.h"
#include "store/cp1251.h"
#include "store/store_reader.h"
#include "store/store_rewrite.h"
#include "store/text255.h"

namespace kadrion {
namespace {

constexpr uint32_t kStatusBarStartColour = 16113868;  // RGB(204, 224, 245)
const QString kPleaseWait = QStringLiteral("Подождите пожалуйста");

void SetColours(QWidget* widget, const QColor& colour, std::initializer_list<QPalette::ColorRole> roles) {
  QPalette palette = widget->palette();
  for (QPalette::ColorRole role : roles) palette.setColor(role, colour);
  widget->setPalette(palette);
}

}  // namespace

MainWindow::MainWindow(const MainWindowParts& parts, QWidget* parent)
    : QWidget(parent),
      files_(parts.files),
      session_(parts.session),
      captions_(parts.captions),
      options_(parts.options),
      dialogs_(parts.dialogs),
      boundary_(parts.boundary),
      commands_(parts.files, parts.dialogs, parts.boundary) {
  setObjectName(QStringLiteral("TForm2"));
  setAccessibleName(QStringLiteral("Кадрион"));
  setWindowTitle(QStringLiteral("Кадрион"));
  setWindowIcon(QIcon(AssetPath("kadrion.png")));
  setMinimumSize(200, 200);

  // Made in this order so that each band lies above the ones before it.
  sheet_area_ = new SheetArea(files_.Folder(), this);
  caption_panel_ = new CaptionPanel(captions_, dialogs_, this);
  status_bar_ = new QStatusBar(this);
  status_bar_->setObjectName(QStringLiteral("StatusBar1"));
  status_bar_->setAccessibleName(QStringLiteral("Строка состояния"));
  status_bar_->setSizeGripEnabled(false);
  status_bar_->setAutoFillBackground(true);
  start_page_ = new StartPage(this);
  tool_bar_ = new ToolBar(this);
  picture_menu_ = new PictureMenu(this);

  // The design pictures until the options take effect.
  theme_.masters = MasterFills::Load();
  caption_panel_->SetFill(theme_.masters.caption);
  Sheet()->SetFill(theme_.masters.sheet);
  start_page_->SetFill(theme_.masters.sheet);
  tool_bar_->SetFill(theme_.masters.toolbar);
  Connect();
}

MainWindow::~MainWindow() = default;

ThumbnailSheet* MainWindow::Sheet() const { return sheet_area_->Sheet(); }

template <typename Command>
void MainWindow::RunCommand(Command&& command) {
  boundary_.Run(this, std::forward<Command>(command));
}

void MainWindow::Connect() {
  ThumbnailSheet* sheet = Sheet();
  connect(&session_, &AlbumSession::SelectionChanged, sheet, &ThumbnailSheet::SetSelectedCell);
  connect(sheet, &ThumbnailSheet::CellPressed, this,
          [this](int cell, Qt::MouseButton button) { RunCommand([&] { PressCell(cell, button); }); });
  connect(sheet, &ThumbnailSheet::CellClicked, this,
          [this](int cell) { RunCommand([&] { SelectCell(cell); }); });
  connect(sheet, &ThumbnailSheet::SheetClicked, this, [this] { RunCommand([&] { ClickEmptySheet(); }); });
  connect(sheet, &ThumbnailSheet::CellMouseMove, this, &MainWindow::FocusSheet);
  connect(sheet, &ThumbnailSheet::SheetMouseMove, this, &MainWindow::FocusSheet);
  // ThumbnailSheet::CellDoubleClicked is where the full-screen viewer will open on the cell.
  connect(sheet, &ThumbnailSheet::CellContextMenu, this, [this](int, QPoint position) {
    const int selected = session_.SelectedIndex();
    const bool valid = selected >= 0 && selected < Sheet()->CellCount();
    picture_menu_->PrepareFor(valid ? selected : -1, valid ? Sheet()->Cell(selected).path : QString());
    picture_menu_->popup(position);
  });
  connect(picture_menu_, &PictureMenu::RemoveChosen, this,
          [this](bool delete_file) { RunCommand([&] { RemovePicture(delete_file); }); });
  connect(sheet_area_, &SheetArea::ScrollBarReleased, this,
          [this] { RunCommand([&] { StorePendingCaptions(); }); });

  connect(caption_panel_, &CaptionPanel::EnterReleased, this,
          [this] { RunCommand([&] { StorePendingCaptions(); }); });
  connect(caption_panel_, &CaptionPanel::EscapeReleased, this, &QWidget::close);
  connect(caption_panel_, &CaptionPanel::TitleClicked, this, [this] { edit_focus_held_ = true; });

  connect(start_page_, &StartPage::AlbumChosen, this,
          [this](int key) { RunCommand([&] { OpenAlbum(key); }); });
  connect(start_page_, &StartPage::CoverArrived, this, [this](int index, const QImage& cover) {
    QImage icon;
    if (ScaleBitmapNearest(icon, cover, 15, 15))
      tool_bar_->AlbumSelector()->setItemIcon(index, QIcon(QPixmap::fromImage(icon)));
  });

  connect(tool_bar_->AlbumSelector(), &QComboBox::activated, this,
          [this](int index) { RunCommand([&] { OpenSelectedAlbum(index); }); });
  connect(tool_bar_->ColumnSpin(), &QSpinBox::valueChanged, this,
          [this](int value) { SetCount(true, value); });
  connect(tool_bar_->RowSpin(), &QSpinBox::valueChanged, this, [this](int value) { SetCount(false, value); });
  // Every toolbar command first lets go of the title edit's focus and, but for the sound
  // toggle, stores the pending captions.
  for (QToolButton* button : tool_bar_->Buttons()) {
    connect(button, &QToolButton::clicked, this, [this, button] {
      edit_focus_held_ = false;
      if (button != tool_bar_->SoundButton()) RunCommand([&] { StorePendingCaptions(); });
    });
  }
  connect(tool_bar_->Button("SpeedButton1"), &QToolButton::clicked, this,
          [this] { RunCommand([&] { AddAlbum(); }); });
  connect(tool_bar_->Button("SpeedButton4"), &QToolButton::clicked, this,
          [this] { RunCommand([&] { DeleteAlbum(); }); });
  connect(tool_bar_->Button("SpeedButton10"), &QToolButton::clicked, this,
          [this] { RunCommand([&] { AddPictures(); }); });
  tool_bar_->setMouseTracking(true);
  tool_bar_->installEventFilter(this);
}

void MainWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  FirstShow();
}

void MainWindow::FirstShow() {
  if (first_shown_) return;
  first_shown_ = true;
  emit FirstShowing();
  const OptionsFile options(files_.Options().toStdString());
  tool_bar_->ColumnSpin()->setValue(Read(options, kCountWidth));
  tool_bar_->RowSpin()->setValue(Read(options, kCountHeight));
  RestoreGeometry();
  tool_bar_->ColumnSpin()->setValue(session_.ColumnCount());
  tool_bar_->RowSpin()->setValue(session_.RowCount());
  SetColours(status_bar_, ToQColor(kStatusBarStartColour), {QPalette::Window});
  ApplyOptions();
  LoadAlbumList();
  ready_ = true;
  emit FirstShowFinished();
}

void MainWindow::RestoreGeometry() {
  const OptionsFile options(files_.Options().toStdString());
  const QRect screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry()
                                                        : QRect(0, 0, 1024, 768);
  const int left = Read(options, kWindowLeft);
  const int top = Read(options, kWindowTop);
  const int width = Read(options, kWindowWidth, screen.width());
  const int height = Read(options, kWindowHeight, screen.height());
  move(left, top);
  resize(std::max(width, minimumWidth()), std::max(height, minimumHeight()));
}

void MainWindow::WriteGeometry() {
  RunCommand([&] {
    OptionsFile file(files_.Options().toStdString());
    Write(file, kWindowLeft, x());
    Write(file, kWindowTop, y());
    Write(file, kWindowWidth, width());
    Write(file, kWindowHeight, height());
  });
}

void MainWindow::SetCount(bool columns, int value) {
  if (columns) {
    session_.SetColumnCount(value);
  } else {
    session_.SetRowCount(value);
  }
  RunCommand([&] {
    OptionsFile file(files_.Options().toStdString());
    Write(file, columns ? kCountWidth : kCountHeight, value);
  });
  RunCommand([&] { sheet_area_->LayoutCells(session_.ColumnCount(), session_.RowCount()); });
}

void MainWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  ArrangeControls();
}

void MainWindow::ArrangeControls() {
  WindowLayoutInput in;
  in.client_width = width();
  in.client_height = height();
  in.last_cell_bottom = Sheet()->LastCellBottom();
  in.sound_button_left = tool_bar_->SoundButton()->x();
  in.sound_button_width = tool_bar_->SoundButton()->width();
  in.sound_label_width = tool_bar_->SoundLabel()->width();
  in.album_list = Size{start_page_->AlbumList()->width(), start_page_->AlbumList()->height()};
  const WindowLayout layout = ComputeWindowLayout(in);

  tool_bar_->setGeometry(ToQRect(layout.toolbar));
  sheet_area_->Place(layout);
  status_bar_->setGeometry(ToQRect(layout.status_bar));
  caption_panel_->setGeometry(ToQRect(layout.caption_panel));
  caption_panel_->Place(layout);
  start_page_->Place(layout);
  tool_bar_->Place(layout);
  sheet_area_->LayoutCells(session_.ColumnCount(), session_.RowCount());
}

void MainWindow::wheelEvent(QWheelEvent* event) {
  sheet_area_->Wheel(event->angleDelta().y());
  event->ignore();
}

void MainWindow::ApplyOptions() {
  const OptionsFile options(files_.Options().toStdString());
  options_ = ReadOptionsInEffect(options);
  theme_ = WindowTheme::Make(theme_.masters, options_.Color, options);
  SetColours(this, theme_.window_colour, {QPalette::Window});
  caption_panel_->ApplyTheme(theme_);
  start_page_->ApplyTheme(theme_);
  if (!session_.AlbumHasBackground()) Sheet()->SetFill(theme_.sheet_fill);
  tool_bar_->ApplyTheme(theme_);
  for (QWidget* widget : std::initializer_list<QWidget*>{status_bar_, sheet_area_->ScrollBar()})
    SetColours(widget, theme_.window_colour, {QPalette::Window, QPalette::Button});
  Sheet()->SetLook(
      SheetLook{options_.ShowNum, options_.ShowFile, options_.TransparentPanel, theme_.caption_fill});
}

void MainWindow::LoadAlbumList() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  QComboBox* selector = tool_bar_->AlbumSelector();
  selector->clear();
  std::vector<AlbumListItem> albums;
  RunCommand([&] { albums = ReadAlbumList(files_.Database().toStdString()); });
  const QIcon no_cover(AssetPath("kadrion_16.png"));
  for (const AlbumListItem& album : albums)
    selector->addItem(no_cover, QString::fromStdString(album.AlbumName));
  start_page_->ShowAlbums(albums, options_.IconSize);
  // Nothing is open yet: the selector shows no album until one is picked.
  selector->setCurrentIndex(-1);
  QApplication::restoreOverrideCursor();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == tool_bar_ && event->type() == QEvent::MouseMove) FocusSheet();
  return QWidget::eventFilter(watched, event);
}

void MainWindow::keyReleaseEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    close();
    return;
  }
  QWidget::keyReleaseEvent(event);
}

void MainWindow::ShowCoverWindow() {
  session_.SetCoverMayClose(false);
  CoverWindow* cover =
      CoverWindow::ShowCover(files_, session_, tool_bar_->AlbumSelector()->currentIndex(), this);
  cover->repaint();
}

void MainWindow::OpenSelectedAlbum(int index) {
  if (index < 0) return;
  caption_panel_->show();
  if (!ResolvePendingCaptions()) {
    // The edits stay with their picture: so does the album.
    tool_bar_->AlbumSelector()->setCurrentIndex(session_.OpenAlbumKey() - 1);
    return;
  }
  HighlightCell(-1);
  ShowCoverWindow();
  if (session_.AlbumShown()) {
    RedisplayAlbum();
  } else {
    start_page_->hide();
    ShowAlbum();
  }
  tool_bar_->EnableAlbumCommands(true);
  ForgetCaptions();
  sheet_area_->ScrollBar()->setFocus();
}

void MainWindow::OpenAlbum(int key) {
  start_page_->hide();
  caption_panel_->show();
  tool_bar_->AlbumSelector()->setCurrentIndex(key - 1);
  ShowCoverWindow();
  ShowAlbum();
  tool_bar_->EnableAlbumCommands(true);
  sheet_area_->ScrollBar()->setFocus();
}

void MainWindow::ShowAlbum() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  status_bar_->showMessage(kPleaseWait);
  const int key = tool_bar_->AlbumSelector()->currentIndex() + 1;
  session_.SetOpenAlbum(key);
  const std::filesystem::path database = files_.Database().toStdString();
  std::vector<SessionPicture> pictures;
  RunCommand([&] {
    if (const std::optional<AlbumRecord> album = FindAlbum(database, key)) {
      const std::optional<bool> has_background =
          sheet_area_->LoadBackground(album->BackgroundFile, start_page_->Fill(), background_bitmap_);
      if (has_background) session_.SetAlbumHasBackground(*has_background);
    }
    for (const AlbumPicture& picture : ReadAlbumPictures(database, key)) {
      // A picture whose file is gone gets no cell and takes no place.
      if (IsExistingFile(picture.FileName))
        pictures.push_back({QString::fromStdString(picture.FileName), picture.PictureNumber});
    }
  });
  sheet_area_->AppendCells(pictures, session_.ColumnCount(), session_.RowCount());
  session_.SetPictures(std::move(pictures));
  session_.SetAlbumShown(true);
  status_bar_->clearMessage();
  QApplication::restoreOverrideCursor();
  session_.SetCoverMayClose(true);
}

void MainWindow::ClearCells() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  status_bar_->showMessage(kPleaseWait);
  Sheet()->ClearCells();
  session_.SetPictures({});
  status_bar_->clearMessage();
  QApplication::restoreOverrideCursor();
}

void MainWindow::RedisplayAlbum() {
  if (!session_.AlbumShown()) return;
  ClearCells();
  sheet_area_->ScrollTo(0);
  ShowAlbum();
}

CaptionsOutcome MainWindow::StorePendingCaptions() {
  if (!captions_.CaptionsDirty()) return CaptionsOutcome::kStored;
  if (options_.AskBeforeSave && !dialogs_.Question(this, QStringLiteral("Сохранить изменения?")))
    return CaptionsOutcome::kDeclined;
  CaptionsOutcome outcome = CaptionsOutcome::kRefused;
  RunCommand([&] {
    try {
      if (captions_.Store(files_, caption_panel_->EditedTexts()) ==
          PendingCaptions::StoreOutcome::kWriteFailed) {
        dialogs_.Information(this, QString::fromUtf8(kCaptionsWriteErrorText));
        return;
      }
      outcome = CaptionsOutcome::kStored;
    } catch (const TextError& error) {
      dialogs_.Information(this,
                           QStringLiteral("Подпись не сохранена: в тексте «%1» есть знаки, которые нельзя "
                                          "сохранить: %2")
                               .arg(QString::fromStdString(error.text()),
                                    QString::fromStdString(UnrepresentableCharacters(error.text()))));
    }
  });
  return outcome;
}

bool MainWindow::ResolvePendingCaptions() {
  if (StorePendingCaptions() != CaptionsOutcome::kRefused) return true;
  if (!dialogs_.Question(this, QStringLiteral("Подписи не сохранены. Отказаться от изменений?")))
    return false;
  ForgetCaptions();
  return true;
}

void MainWindow::HighlightCell(int cell) { session_.SetSelectedIndex(cell); }

void MainWindow::SelectCell(int cell) {
  edit_focus_held_ = false;
  // While the edits cannot be stored, the selection stays on their picture.
  if (StorePendingCaptions() == CaptionsOutcome::kRefused) return;
  if (cell < 0 || cell >= Sheet()->CellCount()) return;
  const ThumbnailCell& chosen = Sheet()->Cell(cell);
  const int key = session_.OpenAlbumKey();
  std::optional<Picture> picture;
  RunCommand([&] { picture = FindPicture(files_.Database().toStdString(), key, chosen.picture_number); });
  const Picture texts = picture.value_or(Picture{});
  captions_.Load(key, chosen.picture_number, chosen.path,
                 {QString::fromStdString(texts.Title), QString::fromStdString(texts.Date),
                  QString::fromStdString(texts.Description)},
                 options_.FileNameDesc);
  caption_panel_->ShowLoadedTexts();
  HighlightCell(cell);
}

void MainWindow::PressCell(int cell, Qt::MouseButton button) {
  // A left click selects when it is released (SelectCell): a question asked on the press would
  // swallow that release, leaving the new cell highlighted beside the old picture's texts.
  if (button == Qt::LeftButton && captions_.CaptionsDirty()) return;
  if (StorePendingCaptions() == CaptionsOutcome::kRefused) return;
  HighlightCell(cell);
}

void MainWindow::ClickEmptySheet() {
  edit_focus_held_ = false;
  if (StorePendingCaptions() == CaptionsOutcome::kRefused) return;
  if (session_.SelectedIndex() < 0) return;
  HighlightCell(-1);
  ForgetCaptions();
}

void MainWindow::ForgetCaptions() {
  captions_.Forget();
  caption_panel_->ShowLoadedTexts();
}

void MainWindow::FocusSheet() {
  if (!edit_focus_held_) sheet_area_->ScrollBar()->setFocus();
}

void MainWindow::AddAlbum() {
  AddAlbumDialog dialog(dialogs_, theme_, this);
  if (dialogs_.RunDialog(dialog) != QDialog::Accepted) return;
  const std::optional<AddedPictures> added =
      commands_.AddAlbum(this, dialog.AlbumName(), dialog.Folder(), dialog.IncludeSubfolders());
  if (!added) return;
  LoadAlbumList();
  commands_.ReportUnstorable(this, added->unstorable);
  QComboBox* selector = tool_bar_->AlbumSelector();
  if (options_.StartOpen && selector->count() > 0) {
    const int last = selector->count() - 1;
    selector->setCurrentIndex(last);
    OpenSelectedAlbum(last);
  }
}

void MainWindow::AddPictures() {
  const std::optional<AddedPictures> added = commands_.AddPictures(this, session_.OpenAlbumKey());
  if (!added) return;
  std::vector<SessionPicture> pictures;
  for (size_t i = 0; i < added->stored.size(); ++i) {
    if (IsExistingFile(added->stored[i]))
      pictures.push_back(
          {QString::fromStdString(added->stored[i]), added->first_number + static_cast<int>(i)});
  }
  sheet_area_->AppendCells(pictures, session_.ColumnCount(), session_.RowCount());
  for (SessionPicture& picture : pictures) session_.AddPicture(std::move(picture));
  commands_.ReportUnstorable(this, added->unstorable);
}

void MainWindow::DeleteAlbum() {
  if (!commands_.DeleteAlbum(this, session_.OpenAlbumKey())) return;
  ForgetCaptions();
  HighlightCell(-1);
  // Whatever happened, show what the database now holds.
  ClearCells();
  session_.SetAlbumShown(false);
  session_.SetOpenAlbum(0);
  LoadAlbumList();
  ShowStartPage();
}

void MainWindow::ShowStartPage() {
  start_page_->show();
  start_page_->raise();
  tool_bar_->EnableAlbumCommands(false);
  caption_panel_->hide();
}

void MainWindow::RemovePicture(bool delete_file) {
  const int cell = session_.SelectedIndex();
  if (cell < 0 || cell >= Sheet()->CellCount()) return;
  const int key = session_.OpenAlbumKey();
  const int number = Sheet()->Cell(cell).picture_number;
  if (!commands_.RemovePicture(this, key, number, delete_file)) return;
  // The edits must not later be stored into the picture that has taken the removed one's number.
  if (captions_.AlbumKey() == key && captions_.PictureNumber() == number) {
    ForgetCaptions();
  } else {
    captions_.PictureRemoved(key, number);
  }
  Sheet()->RemoveCell(cell, number);
  session_.RemovePicture(cell);
  session_.SetSelectedIndex(-1);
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
  // Captions that cannot be stored keep the window open until the user fixed or dropped them.
  bool may_close = true;
  RunCommand([&] { may_close = ResolvePendingCaptions(); });
  if (!may_close) {
    event->ignore();
    return;
  }
  hide();
  ClearCells();
  theme_.masters = {};
  background_bitmap_ = QImage();
  WriteGeometry();
  event->accept();
  emit Closed();
}

}  // namespace kadrion
