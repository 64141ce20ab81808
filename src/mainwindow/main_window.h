#pragma once

#include <QWidget>
#include <memory>

#include "mainwindow/window_parts.h"
#include "widgets/window_theme.h"

class QStatusBar;

namespace kadrion {

class AlbumView;
class AttributeCommands;
class CaptionPanel;
class CellSelection;
class ExportCommand;
class WebAlbumCommand;
class MovedPicturesCommand;
class PictureMenu;
class SearchCommand;
class SettingsCommand;
class SheetArea;
class SoundControl;
class StartPage;
class ThumbnailSheet;
class ToolBar;
class ToolMenus;
class WindowCommands;
enum class ToolCommand;
struct IntOption;

// The main window, "Кадрион" (TForm2): the toolbar, the sheet area, the caption panel, the status
// bar and the start page, made and connected here and laid out by hand on every resize. The open
// album's flows are the AlbumView's, the selection's the CellSelection's.
class MainWindow : public QWidget {
  Q_OBJECT

 public:
  explicit MainWindow(const MainWindowParts& parts, QWidget* parent = nullptr);
  ~MainWindow() override;

  // Runs the first showing's sequence once; showing the window runs it when needed.
  void FirstShow();
  bool Ready() const { return ready_; }
  // Puts the options of the options file into effect.
  void ApplyOptions();
  const WindowTheme& Theme() const { return theme_; }

  // Lays the bands out for the window's size (FormResize).
  void ArrangeControls();
  // Brings the window back and to the front (a second start of the program asks for this).
  void RestoreAndRaise();

  ThumbnailSheet* Sheet() const;
  CaptionPanel* Captions() const { return caption_panel_; }
  PictureMenu* Menu() const { return picture_menu_; }
  AlbumView& Album() const { return *album_; }
  CellSelection& Selection() const { return *selection_; }
  ToolBar& Tools() const { return *tool_bar_; }
  ToolMenus& Menus() const { return *tool_menus_; }
  AttributeCommands& Attributes() const { return *attributes_; }
  WindowCommands& Commands() const { return *commands_; }
  ExportCommand& Export() const { return *export_; }
  WebAlbumCommand& WebAlbum() const { return *web_album_; }
  MovedPicturesCommand& MovedPictures() const { return *moved_pictures_; }
  SettingsCommand& Settings() const { return *settings_; }
  SearchCommand& Search() const { return *search_; }
  SoundControl& Sound() const { return *sound_; }

 signals:
  // The first showing begins: the program folder is made ready before the options are read.
  void FirstShowing();
  void FirstShowFinished();
  // The window was closed and has stored what it keeps: the program may end.
  void Closed();
  // A cell was double-clicked: the viewer should open on it.
  void ViewerWanted(int cell);
  // The slide-show button was pressed (the pending captions are stored): a viewer should run the show.
  void SlideShowWanted();

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  // Minimising with the tray option on hides the window in the notification area (TraySysCommand).
  void changeEvent(QEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  // Application-wide: notes where Escape was pressed.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Connect();
  // Tab goes through the toolbar, the album selector, the search field, the sheet and the captions.
  void SetTabOrder();
  // Escape released in the window (FormKeyUp, and the edits' Escape): closes it.
  void CloseOnEscape();
  // A spin edit chose a count: the session takes it, the options keep it.
  void SetCount(bool columns, int value);
  void StoreCount(const IntOption& key, int value);
  // The spin edits and the sheet show the session's counts.
  void ShowGridCounts();
  // A slot that runs `method` of `flow` through the error boundary.
  template <typename Flow, typename... Args>
  auto Guarded(Flow* flow, void (Flow::*method)(Args...));
  void StoreCaptions();
  // The one way into a toolbar command: the pending captions are stored first (but for the sound
  // toggle), and a refusal ends the command there.
  void RunToolCommand(ToolCommand command);

  const ProgramFiles& files_;
  AlbumSession& session_;
  OptionsInEffect& options_;
  DecodeService& decoder_;  // its picture rule follows the setting AllFormats
  ErrorBoundary& boundary_;
  CaptionFlow& flow_;
  TrayIcon& tray_;
  WindowTheme theme_;
  bool first_shown_ = false;
  bool ready_ = false;
  bool closed_ = false;               // the close was accepted: the program is ending
  bool escape_pressed_here_ = false;  // the last Escape press went to this window

  ToolBar* tool_bar_ = nullptr;
  SheetArea* sheet_area_ = nullptr;
  CaptionPanel* caption_panel_ = nullptr;
  QStatusBar* status_bar_ = nullptr;
  StartPage* start_page_ = nullptr;
  PictureMenu* picture_menu_ = nullptr;
  ToolMenus* tool_menus_ = nullptr;
  std::unique_ptr<SoundControl> sound_;
  std::unique_ptr<AlbumView> album_;
  std::unique_ptr<CellSelection> selection_;
  std::unique_ptr<AttributeCommands> attributes_;
  std::unique_ptr<WindowCommands> commands_;
  std::unique_ptr<ExportCommand> export_;
  std::unique_ptr<WebAlbumCommand> web_album_;
  std::unique_ptr<MovedPicturesCommand> moved_pictures_;
  std::unique_ptr<SettingsCommand> settings_;
  std::unique_ptr<SearchCommand> search_;
};

}  // namespace kadrion
