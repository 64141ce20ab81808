#pragma once

#include <QImage>
#include <QWidget>

#include "mainwindow/album_commands.h"
#include "mainwindow/window_theme.h"

class QStatusBar;

namespace kadrion {

class DecodeService;
class AlbumSession;
class CaptionPanel;
class ErrorBoundary;
class PendingCaptions;
class PictureMenu;
class ProgramFiles;
class SheetArea;
class StartPage;
class ThumbnailSheet;
class ToolBar;
class UserDialogs;
struct OptionsInEffect;

// What the main window works with; Program owns each part.
struct MainWindowParts {
  const ProgramFiles& files;
  AlbumSession& session;
  PendingCaptions& captions;
  OptionsInEffect& options;
  UserDialogs& dialogs;
  ErrorBoundary& boundary;
  DecodeService& decoder;
};

// The main window, "Кадрион" (TForm2): the toolbar, the sheet area, the caption panel, the status
// bar and the start page, laid out by hand on every resize, and the flows between them.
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
  // The start page and the album selector, from the store.
  void LoadAlbumList();
  // Opens album `key` from the start page.
  void OpenAlbum(int key);
  // Opens the album at `index` of the album selector (ComboBoxEx2Click).
  void OpenSelectedAlbum(int index);
  // The album's background picture arrived, or could not be decoded (`problem` says so).
  void ShowBackground(const QImage& picture, const QString& problem);
  // Builds the cells of the open album.
  void ShowAlbum();
  void ClearCells();
  void RedisplayAlbum();

  // Selects `cell` and loads its captions into the edits (SelectCell).
  void SelectCell(int cell);
  // A mouse button went down on `cell` (CellMouseDown).
  void PressCell(int cell, Qt::MouseButton button);
  // A click on the sheet outside every cell (Panel2Click).
  void ClickEmptySheet();

  void AddAlbum();
  void AddPictures();
  void DeleteAlbum();
  void RemovePicture(bool delete_file);

  // Brings the window back and to the front (a second start of the program asks for this).
  void RestoreAndRaise();

  ThumbnailSheet* Sheet() const;
  CaptionPanel* Captions() const { return caption_panel_; }
  PictureMenu* Menu() const { return picture_menu_; }
  const QImage& BackgroundBitmap() const { return background_bitmap_; }

 signals:
  // The first showing begins: the program folder is made ready before the options are read.
  void FirstShowing();
  void FirstShowFinished();
  // The window was closed and has stored what it keeps: the program may end.
  void Closed();

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  // Application-wide: notes where Escape was pressed.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Connect();
  void HighlightCell(int cell);
  void FocusSheet();
  // Escape released in the window (FormKeyUp, and the edits' Escape): closes it.
  void CloseOnEscape();
  void ShowCoverWindow();
  void ShowStartPage();
  void SetCount(bool columns, int value);
  template <typename Command>
  void RunCommand(Command&& command);
  // A slot that runs `method` through the error boundary.
  template <typename... Args>
  auto Guarded(void (MainWindow::*method)(Args...));
  void StoreCaptions();

  const ProgramFiles& files_;
  AlbumSession& session_;
  PendingCaptions& captions_;
  OptionsInEffect& options_;
  UserDialogs& dialogs_;
  ErrorBoundary& boundary_;
  AlbumCommands commands_;
  WindowTheme theme_;
  bool first_shown_ = false;
  bool ready_ = false;
  bool edit_focus_held_ = false;
  bool escape_pressed_here_ =
      false;  // the last Escape press went to this window  // EditFocusHeld: the title edit keeps the focus
  QImage background_bitmap_;

  ToolBar* tool_bar_ = nullptr;
  SheetArea* sheet_area_ = nullptr;
  CaptionPanel* caption_panel_ = nullptr;
  QStatusBar* status_bar_ = nullptr;
  StartPage* start_page_ = nullptr;
  PictureMenu* picture_menu_ = nullptr;
};

}  // namespace kadrion
