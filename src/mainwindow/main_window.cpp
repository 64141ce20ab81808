#include "mainwindow/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>
#include <algorithm>

#include "assets/asset_path.h"
#include "mainwindow/album_view.h"
#include "mainwindow/attribute_commands.h"
#include "mainwindow/caption_panel.h"
#include "mainwindow/cell_selection.h"
#include "mainwindow/export_command.h"
#include "mainwindow/moved_pictures_command.h"
#include "mainwindow/picture_menu.h"
#include "mainwindow/qt_geometry.h"
#include "mainwindow/search_command.h"
#include "mainwindow/settings_command.h"
#include "mainwindow/sheet_accessibility.h"
#include "mainwindow/sheet_area.h"
#include "mainwindow/sound_control.h"
#include "mainwindow/start_page.h"
#include "mainwindow/thumbnail_sheet.h"
#include "mainwindow/tool_bar.h"
#include "mainwindow/tool_menus.h"
#include "mainwindow/web_album_command.h"
#include "mainwindow/window_commands.h"
#include "mainwindow/window_geometry.h"
#include "options/option_keys.h"
#include "options/options_file.h"
#include "picture/decode_service.h"
#include "platform/tray_icon.h"
#include "session/album_session.h"
#include "session/caption_flow.h"
#include "session/options_in_effect.h"
#include "session/program_files.h"
#include "widgets/caption_fields.h"
#include "widgets/colour_scheme.h"
#include "widgets/error_boundary.h"

namespace kadrion {
namespace {

constexpr uint32_t kStatusBarStartColour = 16113868;  // RGB(204, 224, 245)
constexpr int kRefusalShownMs = 6000;                 // how long the status bar says why a change was refused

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
      options_(parts.options),
      decoder_(parts.decoder),
      boundary_(parts.boundary),
      flow_(parts.flow),
      tray_(parts.tray) {
  setObjectName(QStringLiteral("TForm2"));
  setAccessibleName(QStringLiteral("Кадрион"));
  setWindowTitle(QStringLiteral("Кадрион"));
  setWindowIcon(QIcon(AssetPath("kadrion.png")));
  InstallSheetAccessibility();
  setMinimumSize(200, 200);

  // Made in this order so that each band lies above the ones before it.
  sheet_area_ = new SheetArea(parts.decoder, session_, this);
  caption_panel_ =
      new CaptionPanel(parts.captions, parts.flow, session_, options_, parts.dialogs, boundary_, this);
  status_bar_ = new QStatusBar(this);
  status_bar_->setObjectName(QStringLiteral("StatusBar1"));
  status_bar_->setAccessibleName(QStringLiteral("Строка состояния"));
  status_bar_->setSizeGripEnabled(false);
  status_bar_->setAutoFillBackground(true);
  start_page_ = new StartPage(parts.decoder, this);
  tool_bar_ = new ToolBar(this);
  picture_menu_ = new PictureMenu(this);
  tool_menus_ = new ToolMenus(this);
  const WindowBands bands{*this,        *tool_bar_,   *sheet_area_,   *caption_panel_,
                          *status_bar_, *start_page_, *picture_menu_, *tool_menus_};
  sound_ = std::make_unique<SoundControl>(parts, *this);
  album_ = std::make_unique<AlbumView>(parts, bands, theme_, *sound_);
  selection_ = std::make_unique<CellSelection>(parts.session, parts.captions, bands, *sound_);
  attributes_ = std::make_unique<AttributeCommands>(parts, bands, theme_, *album_, *sound_);
  commands_ = std::make_unique<WindowCommands>(parts, bands, theme_, *album_);
  export_ = std::make_unique<ExportCommand>(parts, bands, theme_);
  web_album_ = std::make_unique<WebAlbumCommand>(parts, bands, theme_);
  moved_pictures_ =
      std::make_unique<MovedPicturesCommand>(parts, bands, theme_, [this] { album_->RedisplayAlbum(); });
  settings_ = std::make_unique<SettingsCommand>(
      parts, bands, *album_, [this] { ApplyOptions(); }, [this](int percent) { sound_->SetVolume(percent); });
  search_ = std::make_unique<SearchCommand>(parts, bands, *album_);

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

template <typename Flow, typename... Args>
auto MainWindow::Guarded(Flow* flow, void (Flow::*method)(Args...)) {
  return [this, flow, method](Args... args) { boundary_.Run(this, [&] { (flow->*method)(args...); }); };
}

void MainWindow::StoreCaptions() { caption_panel_->StorePending(); }

void MainWindow::RunToolCommand(ToolCommand command) {
  selection_->HoldEditFocus(false);
  // Every command but the sound toggle stores the pending captions first; when they cannot be
  // stored, the command ends there.
  if (command != ToolCommand::kSound && !flow_.MayLeave(*caption_panel_)) return;
  const auto open_menu = [this, command](QMenu* menu, bool at_button) {
    tool_menus_->Open(menu, *tool_bar_, at_button ? tool_bar_->MenuAnchor(command) : nullptr);
  };
  switch (command) {
    case ToolCommand::kAddAlbum:
      return album_->AddAlbum();
    case ToolCommand::kRenameAlbum:
      return attributes_->RenameAlbum();
    case ToolCommand::kDeleteAlbum:
      return album_->DeleteAlbum();
    case ToolCommand::kSound:
      return sound_->ToggleSound();
    case ToolCommand::kCoverMenu:
      return open_menu(tool_menus_->Cover(), true);
    case ToolCommand::kBackgroundMenu:
      return open_menu(tool_menus_->Background(), true);
    case ToolCommand::kAlbumMusic:
      return attributes_->ChooseAlbumMusic();
    case ToolCommand::kSlideShow:
      emit SlideShowWanted();
      return;
    case ToolCommand::kAddPictures:
      return album_->AddPictures();
    case ToolCommand::kWebAlbum:
      return web_album_->Run();
    case ToolCommand::kExport:
      return export_->Run();
    case ToolCommand::kSettings:
      return settings_->Run();
    case ToolCommand::kAboutMenu:
      return open_menu(tool_menus_->About(), false);
  }
}

void MainWindow::Connect() {
  ThumbnailSheet* sheet = Sheet();
  connect(sheet, &ThumbnailSheet::CellPressed, this, Guarded(selection_.get(), &CellSelection::PressCell));
  connect(sheet, &ThumbnailSheet::CellClicked, this, Guarded(selection_.get(), &CellSelection::SelectCell));
  connect(sheet, &ThumbnailSheet::SheetClicked, this,
          Guarded(selection_.get(), &CellSelection::ClickEmptySheet));
  const auto focus_sheet = [this] { selection_->FocusSheet(); };
  connect(sheet, &ThumbnailSheet::CellMouseMove, this, focus_sheet);
  connect(sheet, &ThumbnailSheet::SheetMouseMove, this, focus_sheet);
  connect(sheet, &ThumbnailSheet::CellDoubleClicked, this, [this](int cell) {
    // Enter on the sheet comes without the click that stores what the edits hold: the viewer would
    // show the picture's captions as they were stored, beside the edits still pending here.
    if (flow_.MayLeave(*caption_panel_)) emit ViewerWanted(cell);
  });
  connect(sheet, &ThumbnailSheet::CellKeyed, this, [this](int cell) {
    boundary_.Run(this, [&] { selection_->SelectCell(cell); });
    if (session_.SelectedIndex() == cell) sheet_area_->ShowCell(cell);
  });
  connect(sheet, &ThumbnailSheet::RemoveKeyed, this, [this] {
    boundary_.Run(this, [&] {
      if (caption_panel_->StorePending() != CaptionsOutcome::kRefused) album_->RemovePictureAsked();
    });
  });
  connect(sheet, &ThumbnailSheet::CellContextMenu, this,
          [this](int cell, QPoint position) { selection_->ShowPictureMenu(cell, position); });
  connect(picture_menu_, &PictureMenu::RemoveChosen, this, Guarded(album_.get(), &AlbumView::RemovePicture));
  connect(picture_menu_, &PictureMenu::FindMovedChosen, this,
          Guarded(moved_pictures_.get(), &MovedPicturesCommand::Run));
  connect(sheet_area_, &SheetArea::FindMovedWanted, this,
          Guarded(moved_pictures_.get(), &MovedPicturesCommand::Run));
  connect(sheet_area_, &SheetArea::ScrollBarReleased, this, Guarded(this, &MainWindow::StoreCaptions));
  connect(
      sheet_area_, &SheetArea::BackgroundLoaded, this,
      [this](const QImage& picture, const QString& problem) { album_->ShowBackground(picture, problem); });
  connect(sheet_area_, &SheetArea::BackgroundOfOtherKind, this,
          [this] { album_->ShowOtherKindBackground(); });
  connect(caption_panel_, &CaptionPanel::EnterReleased, this, Guarded(this, &MainWindow::StoreCaptions));
  connect(caption_panel_, &CaptionPanel::EscapeReleased, this, &MainWindow::CloseOnEscape);
  connect(tool_bar_, &ToolBar::EscapeReleased, this, &MainWindow::CloseOnEscape);
  connect(caption_panel_, &CaptionPanel::TitleClicked, this, [this] { selection_->HoldEditFocus(true); });
  connect(caption_panel_, &CaptionPanel::TextRefused, this, [this](const QString& why) {
    status_bar_->showMessage(why, kRefusalShownMs);
    QApplication::beep();
  });

  connect(start_page_, &StartPage::AlbumChosen, this, Guarded(album_.get(), &AlbumView::OpenAlbum));
  connect(start_page_, &StartPage::CoverArrived, tool_bar_, &ToolBar::SetAlbumCover);
  connect(start_page_, &StartPage::PathDropped, this, Guarded(album_.get(), &AlbumView::AddAlbumFrom));

  connect(tool_bar_->AlbumSelector(), &QComboBox::activated, this,
          Guarded(album_.get(), &AlbumView::OpenSelectedAlbum));
  connect(tool_bar_->ColumnSpin(), &QSpinBox::valueChanged, this,
          [this](int value) { SetCount(true, value); });
  connect(tool_bar_->RowSpin(), &QSpinBox::valueChanged, this, [this](int value) { SetCount(false, value); });
  connect(&session_, &AlbumSession::GridCountsChanged, this, &MainWindow::ShowGridCounts);
  connect(tool_bar_, &ToolBar::CommandChosen, this,
          [this](ToolCommand command) { boundary_.Run(this, [&] { RunToolCommand(command); }); });
  connect(&session_, &AlbumSession::SoundOnChanged, tool_bar_, &ToolBar::ShowSoundOn);
  connect(tool_bar_, &ToolBar::SearchWanted, this, Guarded(search_.get(), &SearchCommand::Search));
  connect(tool_bar_, &ToolBar::SearchLeft, this, Guarded(search_.get(), &SearchCommand::Return));
  search_->Connect();
  sound_->Connect(this);
  attributes_->Connect(this);
  commands_->Connect(this);
  tool_bar_->setMouseTracking(true);
  tool_bar_->installEventFilter(this);
  SetTabOrder();
  // Escape closes the window when it is released, but only after a press in this window: the
  // press that cancels a dialog must not close the window with its release.
  QCoreApplication::instance()->installEventFilter(this);
}

void MainWindow::SetTabOrder() {
  // The toolbar's commands, the album selector, the search field, the sheet, the caption edits.
  std::vector<QWidget*> order;
  for (QWidget* control : tool_bar_->TabOrder()) order.push_back(control);
  order.push_back(tool_bar_->AlbumSelector());
  order.push_back(tool_bar_->SearchEdit());
  order.push_back(Sheet());
  for (QWidget* control : caption_panel_->Fields().TabOrder()) order.push_back(control);
  for (size_t i = 1; i < order.size(); ++i) setTabOrder(order[i - 1], order[i]);
}

void MainWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  FirstShow();
  // Once the window is mapped, and again each time it comes back from the notification area.
  QTimer::singleShot(0, this, [this] {
    if (options_.Tray && tray_.Available()) tray_.ShowTaskbarButton(*this, false);
  });
}

void MainWindow::FirstShow() {
  if (first_shown_) return;
  first_shown_ = true;
  // The window takes its place before any start-up message, which is centred on it.
  RestoreGeometry(*this, files_);
  // A program folder that takes no write is told once for the whole start.
  const ErrorBoundary::OneReport one_report(boundary_);
  emit FirstShowing();
  // Closed while the program folder was prepared (SIGTERM or a logout during the wait): the start
  // ends there, with nothing loaded or stored after the close.
  if (closed_) return;
  const OptionsFile options(files_.Options().toStdString());
  // A stored count beyond its spin edit's range is taken as the nearest end; 0 keeps the count the
  // session starts with. What is in effect is stored.
  const auto start_count = [&options](const IntOption& key, const QSpinBox* spin, int start) {
    const int count = std::clamp(Read(options, key), spin->minimum(), spin->maximum());
    return count == 0 ? start : count;
  };
  session_.SetGridCounts(start_count(kCountWidth, tool_bar_->ColumnSpin(), session_.ColumnCount()),
                         start_count(kCountHeight, tool_bar_->RowSpin(), session_.RowCount()));
  ShowGridCounts();
  StoreCount(kCountWidth, session_.ColumnCount());
  StoreCount(kCountHeight, session_.RowCount());
  SetColours(status_bar_, ToQColor(kStatusBarStartColour), {QPalette::Window});
  ApplyOptions();
  album_->LoadAlbumList();
  ready_ = true;
  emit FirstShowFinished();
}

void MainWindow::SetCount(bool columns, int value) {
  if (columns) {
    session_.SetGridCounts(value, session_.RowCount());
  } else {
    session_.SetGridCounts(session_.ColumnCount(), value);
  }
  StoreCount(columns ? kCountWidth : kCountHeight, value);
}

void MainWindow::StoreCount(const IntOption& key, int value) {
  boundary_.Run(this, [&] {
    OptionsFile file(files_.Options().toStdString());
    Write(file, key, value);
  });
}

void MainWindow::ShowGridCounts() {
  const QSignalBlocker quiet_columns(tool_bar_->ColumnSpin());
  const QSignalBlocker quiet_rows(tool_bar_->RowSpin());
  tool_bar_->ColumnSpin()->setValue(session_.ColumnCount());
  tool_bar_->RowSpin()->setValue(session_.RowCount());
  boundary_.Run(this, [&] { sheet_area_->LayoutCells(); });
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
  sheet_area_->LayoutCells();
}

void MainWindow::wheelEvent(QWheelEvent* event) {
  sheet_area_->Wheel(event->angleDelta().y());
  event->ignore();
}

void MainWindow::ApplyOptions() {
  const OptionsFile options(files_.Options().toStdString());
  options_ = ReadOptionsInEffect(options);
  decoder_.SetPictureRule(PictureRule(options_.AllFormats));
  theme_ = WindowTheme::Make(theme_.masters, options_.Color, options, caption_panel_->Edit(0)->font());
  SetColours(this, theme_.window_colour, {QPalette::Window});
  caption_panel_->ApplyTheme(theme_);
  start_page_->ApplyTheme(theme_);
  if (!session_.AlbumHasBackground()) Sheet()->SetFill(theme_.sheet_fill);
  tool_bar_->ApplyTheme(theme_);
  for (QWidget* widget : std::initializer_list<QWidget*>{status_bar_, sheet_area_->ScrollBar()})
    SetColours(widget, theme_.window_colour, {QPalette::Window, QPalette::Button});
  Sheet()->SetLook(
      SheetLook{options_.ShowNum, options_.ShowFile, options_.TransparentPanel, theme_.caption_fill});
  sound_->ApplyOptions();
  tray_.SetShown(options_.Tray);
  // With the icon in the notification area the taskbar button goes; without one it stays, as the
  // window minimises to the taskbar then.
  tray_.ShowTaskbarButton(*this, !(options_.Tray && tray_.Available()));
}

void MainWindow::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() != QEvent::WindowStateChange || !isMinimized()) return;
  // Without a notification area nothing could bring a hidden window back: it minimises as usual.
  if (!options_.Tray || !tray_.Available() || !tray_.Shown()) return;
  // Hidden once the minimising is done, not in the middle of it.
  QTimer::singleShot(0, this, [this] {
    if (isMinimized()) hide();
  });
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == tool_bar_ && event->type() == QEvent::MouseMove) selection_->FocusSheet();
  if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
      watched->isWidgetType()) {
    escape_pressed_here_ = static_cast<QWidget*>(watched)->window() == this;
  }
  // A click between an Escape's press and its release was meant for where it went.
  if (event->type() == QEvent::MouseButtonPress) escape_pressed_here_ = false;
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

void MainWindow::RestoreAndRaise() {
  // While the splash is still up the window is not there to bring back yet.
  if (!first_shown_) return;
  // The window manager may have minimised the window a moment ago and this program not yet have
  // read so, when a busy machine let the request to come back arrive first: what the window system
  // said is caught up with before the state is looked at, or the window would stay minimised.
  QGuiApplication::sync();
  if (isMinimized()) showNormal();
  show();
  raise();
  activateWindow();
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // The program ends: every window's captions are stored; those that cannot be keep the window
  // open until the user fixed or dropped them.
  bool may_close = true;
  boundary_.Run(this, [&] { may_close = flow_.ResolveAll(); });
  if (!may_close) {
    event->ignore();
    return;
  }
  hide();
  tray_.SetShown(false);
  album_->Close();
  theme_.masters = {};
  boundary_.Run(this, [&] { WriteGeometry(*this, files_); });
  event->accept();
  closed_ = true;
  emit Closed();
}

}  // namespace kadrion
