#include "mainwindow/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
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
#include "mainwindow/window_geometry.h"
#include "options/option_keys.h"
#include "options/options_file.h"
#include "platform/user_dialogs.h"
#include "session/album_session.h"
#include "session/options_in_effect.h"
#include "session/pending_captions.h"
#include "session/program_files.h"
#include "store/store_reader.h"

namespace kadrion {
namespace {

constexpr uint32_t kStatusBarStartColour = 16113868;  // RGB(204, 224, 245)
const QString kPleaseWait = QStringLiteral("Подождите пожалуйста");
constexpr int kRefusalShownMs = 6000;  // how long the status bar says why a change was refused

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
  sheet_area_ = new SheetArea(parts.decoder, files_.Folder(), this);
  caption_panel_ = new CaptionPanel(captions_, files_, options_, dialogs_, boundary_, this);
  status_bar_ = new QStatusBar(this);
  status_bar_->setObjectName(QStringLiteral("StatusBar1"));
  status_bar_->setAccessibleName(QStringLiteral("Строка состояния"));
  status_bar_->setSizeGripEnabled(false);
  status_bar_->setAutoFillBackground(true);
  start_page_ = new StartPage(parts.decoder, this);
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

template <typename... Args>
auto MainWindow::Guarded(void (MainWindow::*method)(Args...)) {
  return [this, method](Args... args) { RunCommand([&] { (this->*method)(args...); }); };
}

void MainWindow::StoreCaptions() { caption_panel_->StorePending(); }

void MainWindow::Connect() {
  ThumbnailSheet* sheet = Sheet();
  connect(&session_, &AlbumSession::SelectionChanged, sheet, &ThumbnailSheet::SetSelectedCell);
  connect(sheet, &ThumbnailSheet::CellPressed, this, Guarded(&MainWindow::PressCell));
  connect(sheet, &ThumbnailSheet::CellClicked, this, Guarded(&MainWindow::SelectCell));
  connect(sheet, &ThumbnailSheet::SheetClicked, this, Guarded(&MainWindow::ClickEmptySheet));
  connect(sheet, &ThumbnailSheet::CellMouseMove, this, &MainWindow::FocusSheet);
  connect(sheet, &ThumbnailSheet::SheetMouseMove, this, &MainWindow::FocusSheet);
  // ThumbnailSheet::CellDoubleClicked is where the full-screen viewer will open on the cell.
  connect(sheet, &ThumbnailSheet::CellContextMenu, this, [this](int, QPoint position) {
    const int selected = session_.SelectedIndex();
    const bool valid = selected >= 0 && selected < Sheet()->CellCount();
    picture_menu_->PrepareFor(valid ? selected : -1, valid ? Sheet()->Cell(selected).path : QString());
    picture_menu_->popup(position);
  });
  connect(picture_menu_, &PictureMenu::RemoveChosen, this, Guarded(&MainWindow::RemovePicture));
  connect(sheet_area_, &SheetArea::ScrollBarReleased, this, Guarded(&MainWindow::StoreCaptions));
  connect(sheet_area_, &SheetArea::BackgroundLoaded, this, &MainWindow::ShowBackground);
  connect(sheet, &ThumbnailSheet::CellFailed, &session_, &AlbumSession::SetPictureFailed);
  connect(caption_panel_, &CaptionPanel::EnterReleased, this, Guarded(&MainWindow::StoreCaptions));
  connect(caption_panel_, &CaptionPanel::EscapeReleased, this, &MainWindow::CloseOnEscape);
  connect(tool_bar_, &ToolBar::EscapeReleased, this, &MainWindow::CloseOnEscape);
  connect(caption_panel_, &CaptionPanel::TitleClicked, this, [this] { edit_focus_held_ = true; });
  connect(caption_panel_, &CaptionPanel::TextRefused, this, [this](const QString& why) {
    status_bar_->showMessage(why, kRefusalShownMs);
    QApplication::beep();
  });

  connect(start_page_, &StartPage::AlbumChosen, this, Guarded(&MainWindow::OpenAlbum));
  connect(start_page_, &StartPage::CoverArrived, tool_bar_, &ToolBar::SetAlbumCover);

  connect(tool_bar_->AlbumSelector(), &QComboBox::activated, this, Guarded(&MainWindow::OpenSelectedAlbum));
  connect(tool_bar_->ColumnSpin(), &QSpinBox::valueChanged, this,
          [this](int value) { SetCount(true, value); });
  connect(tool_bar_->RowSpin(), &QSpinBox::valueChanged, this, [this](int value) { SetCount(false, value); });
  // Every toolbar command first lets go of the title edit's focus and, but for the sound
  // toggle, stores the pending captions.
  for (QToolButton* button : tool_bar_->Buttons()) {
    connect(button, &QToolButton::clicked, this, [this, button] {
      edit_focus_held_ = false;
      if (button != tool_bar_->SoundButton()) Guarded (&MainWindow::StoreCaptions)();
    });
  }
  connect(tool_bar_->Button("SpeedButton1"), &QToolButton::clicked, this, Guarded(&MainWindow::AddAlbum));
  connect(tool_bar_->Button("SpeedButton4"), &QToolButton::clicked, this, Guarded(&MainWindow::DeleteAlbum));
  connect(tool_bar_->Button("SpeedButton10"), &QToolButton::clicked, this, Guarded(&MainWindow::AddPictures));
  tool_bar_->setMouseTracking(true);
  tool_bar_->installEventFilter(this);
  // Escape closes the window when it is released, but only after a press in this window: the
  // press that cancels a dialog must not close the window with its release.
  QCoreApplication::instance()->installEventFilter(this);
}

void MainWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  FirstShow();
}

void MainWindow::FirstShow() {
  if (first_shown_) return;
  first_shown_ = true;
  // The window takes its place before any start-up message, which is centred on it.
  RestoreGeometry(*this, files_);
  emit FirstShowing();
  const OptionsFile options(files_.Options().toStdString());
  tool_bar_->ColumnSpin()->setValue(Read(options, kCountWidth));
  tool_bar_->RowSpin()->setValue(Read(options, kCountHeight));
  tool_bar_->ColumnSpin()->setValue(session_.ColumnCount());
  tool_bar_->RowSpin()->setValue(session_.RowCount());
  SetColours(status_bar_, ToQColor(kStatusBarStartColour), {QPalette::Window});
  ApplyOptions();
  LoadAlbumList();
  ready_ = true;
  emit FirstShowFinished();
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
  std::vector<AlbumListItem> albums;
  RunCommand([&] { albums = ReadAlbumList(files_.Database().toStdString()); });
  tool_bar_->ListAlbums(albums);
  start_page_->ShowAlbums(albums, options_.IconSize);
  // The selector keeps showing the open album; with none open it shows nothing until one is picked.
  QComboBox* selector = tool_bar_->AlbumSelector();
  if (session_.AlbumShown() && session_.OpenAlbumKey() <= selector->count())
    selector->setCurrentIndex(session_.OpenAlbumKey() - 1);
  QApplication::restoreOverrideCursor();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == tool_bar_ && event->type() == QEvent::MouseMove) FocusSheet();
  if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
      watched->isWidgetType()) {
    escape_pressed_here_ = static_cast<QWidget*>(watched)->window() == this;
  }
  return QWidget::eventFilter(watched, event);
}

void MainWindow::keyReleaseEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    CloseOnEscape();
    return;
  }
  QWidget::keyReleaseEvent(event);
}

void MainWindow::CloseOnEscape() {
  if (std::exchange(escape_pressed_here_, false)) close();
}

void MainWindow::ShowCoverWindow() {
  session_.SetCoverMayClose(false);
  // Sized from the whole screen the window is on, centred on its work area.
  const QScreen* on = screen();
  const QRect screen_rect = on ? on->geometry() : QRect(0, 0, 1024, 768);
  CoverWindow* cover =
      CoverWindow::ShowCover(files_, session_, tool_bar_->AlbumSelector()->currentIndex(), screen_rect.size(),
                             on ? on->availableGeometry() : screen_rect, this);
  cover->repaint();
}

void MainWindow::OpenSelectedAlbum(int index) {
  if (index < 0) return;
  caption_panel_->show();
  if (!caption_panel_->ResolvePending()) {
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
  caption_panel_->Forget();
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
      background_bitmap_ = QImage();
      const SheetArea::BackgroundStart background =
          sheet_area_->LoadBackground(album->BackgroundFile, start_page_->Fill());
      if (background == SheetArea::BackgroundStart::kNone) session_.SetAlbumHasBackground(false);
    }
    const AlbumPictures album = ReadAlbumPictures(database, key);
    for (const AlbumPicture& picture : album.pictures) {
      // A picture whose file is gone gets no cell and takes no place.
      if (IsExistingFile(picture.FileName))
        pictures.push_back({QString::fromStdString(picture.FileName), picture.PictureNumber});
    }
    // The pictures read before damage are shown; the damage is told once.
    if (album.damage) throw *album.damage;
  });
  sheet_area_->AppendCells(pictures, session_.ColumnCount(), session_.RowCount());
  session_.SetPictures(std::move(pictures));
  session_.SetAlbumShown(true);
  status_bar_->clearMessage();
  QApplication::restoreOverrideCursor();
  session_.SetCoverMayClose(true);
}

void MainWindow::ShowBackground(const QImage& picture, const QString& problem) {
  background_bitmap_ = picture;
  session_.SetAlbumHasBackground(!picture.isNull());
  if (!problem.isEmpty()) dialogs_.Information(this, problem);
}

void MainWindow::ClearCells() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  status_bar_->showMessage(kPleaseWait);
  Sheet()->ClearCells();
  sheet_area_->CancelBackground();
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

void MainWindow::HighlightCell(int cell) { session_.SetSelectedIndex(cell); }

void MainWindow::SelectCell(int cell) {
  edit_focus_held_ = false;
  // While the edits cannot be stored, the selection stays on their picture.
  if (caption_panel_->StorePending() == CaptionsOutcome::kRefused) return;
  if (cell < 0 || cell >= Sheet()->CellCount()) return;
  const ThumbnailCell& chosen = Sheet()->Cell(cell);
  caption_panel_->LoadPicture(session_.OpenAlbumKey(), chosen.picture_number, chosen.path);
  HighlightCell(cell);
}

void MainWindow::PressCell(int cell, Qt::MouseButton button) {
  // A left click selects when it is released (SelectCell): a question asked on the press would
  // swallow that release, leaving the new cell highlighted beside the old picture's texts.
  if (button == Qt::LeftButton && captions_.CaptionsDirty()) return;
  if (caption_panel_->StorePending() == CaptionsOutcome::kRefused) return;
  HighlightCell(cell);
}

void MainWindow::ClickEmptySheet() {
  edit_focus_held_ = false;
  if (caption_panel_->StorePending() == CaptionsOutcome::kRefused) return;
  if (session_.SelectedIndex() < 0) return;
  HighlightCell(-1);
  caption_panel_->Forget();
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
      pictures.push_back({QString::fromStdString(added->stored[i]), added->numbers[i]});
  }
  sheet_area_->AppendCells(pictures, session_.ColumnCount(), session_.RowCount());
  for (SessionPicture& picture : pictures) session_.AddPicture(std::move(picture));
  commands_.ReportUnstorable(this, added->unstorable);
}

void MainWindow::DeleteAlbum() {
  if (!commands_.DeleteAlbum(this, session_.OpenAlbumKey())) return;
  caption_panel_->Forget();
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
    caption_panel_->Forget();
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
  RunCommand([&] { may_close = caption_panel_->ResolvePending(); });
  if (!may_close) {
    event->ignore();
    return;
  }
  hide();
  ClearCells();
  theme_.masters = {};
  background_bitmap_ = QImage();
  RunCommand([&] { WriteGeometry(*this, files_); });
  event->accept();
  emit Closed();
}

}  // namespace kadrion
