#pragma once

class QStatusBar;
class QWidget;

namespace kadrion {

class AlbumSession;
class CaptionFlow;
class CaptionPanel;
class DecodeService;
class ErrorBoundary;
class MediaPlayer;
class PendingCaptions;
class PictureMenu;
class ProgramFiles;
class SheetArea;
class StartPage;
class ToolBar;
class ToolMenus;
class TrayIcon;
class UserDialogs;
struct OptionsInEffect;

// What the main window works with; Program owns each part.
struct MainWindowParts {
  const ProgramFiles& files;
  AlbumSession& session;
  PendingCaptions& captions;
  CaptionFlow& flow;  // the one way captions are stored
  OptionsInEffect& options;
  UserDialogs& dialogs;
  ErrorBoundary& boundary;
  DecodeService& decoder;
  MediaPlayer& music;   // the open album's music (MPlayer)
  MediaPlayer& sounds;  // the pictures' sounds (MP)
  TrayIcon& tray;
};

// The bands the main window makes and owns, handed to the flows that work on them.
struct WindowBands {
  QWidget& window;  // places the questions and messages
  ToolBar& tool_bar;
  SheetArea& sheet_area;
  CaptionPanel& caption_panel;
  QStatusBar& status_bar;
  StartPage& start_page;
  PictureMenu& picture_menu;
  ToolMenus& tool_menus;
};

}  // namespace kadrion
