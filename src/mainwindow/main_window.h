#pragma once

#include <QDate>
#include <QImage>
#include <QWidget>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "mainwindow/grid_geometry.h"
#include "mainwindow/shared_state.h"

class QAction;
class QComboBox;
class QMenu;
class QFrame;
class QLabel;
class QLineEdit;
class QScrollBar;
class QSpinBox;
class QStatusBar;
class QTimer;
class QToolButton;

namespace kadrion {

class DecodeClient;
class DecodeService;
class GradientLabel;
class OptionsFile;
class TexturedPanel;
class ThumbnailSheet;
class UserDialogs;

// The main window, "Кадрион": toolbar, the grid area with its sheet, the caption panel, the
// status bar and the start page, laid out by hand on every resize.
class MainWindow : public QWidget {
  Q_OBJECT

 public:
  MainWindow(const QString& program_folder, UserDialogs& dialogs, QWidget* parent = nullptr);
  ~MainWindow() override;

  SharedState& State() { return state_; }

  // Runs the first showing's sequence once; showing the window runs it when needed.
  void FirstShow();
  bool Ready() const { return ready_; }

  // Puts the options of the options file into effect.
  void ApplyOptions();

  void FormResize();
  void LayoutCells();

  // The start page and the album selector, from the store.
  void LoadAlbumList();
  // Shows the album selected in the selector on the sheet.
  void ShowAlbum();
  void ClearCells();
  void RedisplayAlbum();
  // The user picked the album at `index` in the selector.
  void ComboBoxEx2Click(int index);
  // A click on an album's name or cover on the start page.
  void OpenAlbumFromList(int key);
  // The key of the album the selector shows (its index + 1).
  int OpenAlbumKey() const;

  // Selection and captions.
  void SelectCell(int cell);
  void CellMouseDown(int cell);
  void Panel2Click();
  // Stores the edits' texts for the picture they were loaded from, when they changed; false
  // when they stay pending (the user said No, or they could not be stored).
  bool StorePendingCaptions();
  // One tick of the text-scroll timer.
  void Timer1Timer();

  // Commands that change the album store.
  void AddAlbum();
  void AddPictures();
  void DeleteAlbum();
  void RemovePicture(bool delete_file);
  void PopupMenu1Popup();
  QMenu* PictureMenu() const { return picture_menu_; }

  ThumbnailSheet* Sheet() const { return sheet_; }
  const QImage& BackgroundBitmap() const { return background_bitmap_; }

  // Brings the window back and to the front (a second start of the program asks for this).
  void RestoreAndRaise();

  // The untouched design pictures of the caption panel, the sheet and the toolbar.
  const std::array<QImage, 3>& MasterFills() const { return master_fills_; }

 signals:
  void FirstShowFinished();
  // The window was closed and has stored what it keeps: the program may end.
  void Closed();

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;

 private:
  void BuildToolBar();
  void BuildCaptionPanel();
  void ConnectCaptionPanel();
  QToolButton* AddToolButton(const char* name, int left, int width, const QString& hint, const QString& icon,
                             bool enabled);
  void CheckDatabaseVersion(bool options_existed);
  void WriteDefaultCover();
  void RestoreGeometry();
  void SpinEdit1Change(int value);
  void SpinEdit2Change(int value);
  // Runs one write to the options file; a failure is reported once per run, after which the
  // program goes on with what it has in memory.
  template <typename Write>
  void WriteOption(Write&& write);
  void ReportWriteFailure(const QString& detail);
  void HighlightCell(int cell);
  void ForgetCaptions();
  void FocusSheet();
  void CalendarClick();
  void CaptionKeyUp(int key);
  void BuildPictureMenu();
  QAction* MenuItem(const char* name) const;
  void ReportUnstorable(const std::vector<std::string>& paths);
  void ReportStoreProblem(const QString& text);
  void EnableAlbumCommands();
  void ShowCoverWindow();
  void ScrollTo(int position);
  void SetSheetHeight(int height);
  // The sheet as tall as its cells plus the bottom margin, at least the grid area.
  void FitSheetToCells();
  void LoadBackground(const std::string& background_file);
  void OnAlbumCover(int index, const QImage& image, bool failed);

  // One album of the start page: its name, cover picture and the frame around the cover.
  struct AlbumListItemControls {
    QLabel* label = nullptr;
    QLabel* cover = nullptr;
    QFrame* frame = nullptr;
    Rect label_rect;
  };

  SharedState state_;
  UserDialogs& dialogs_;
  bool first_shown_ = false;
  bool ready_ = false;
  bool write_failure_reported_ = false;
  std::array<QImage, 3> master_fills_;  // caption panel, sheet, toolbar

  QImage background_bitmap_;
  // The album shown on the sheet, and the picture whose captions the edits hold (0: none).
  int shown_album_key_ = 0;
  int captions_album_key_ = 0;
  int captions_picture_ = 0;
  // The texts as loaded into the edits (ShownTitle, ShownDate, ShownDescription).
  std::array<QString, 3> shown_texts_;
  QDate calendar_date_{2003, 3, 25};
  QTimer* scroll_timer_ = nullptr;  // Timer1
  QMenu* picture_menu_ = nullptr;   // PopupMenu1
  std::vector<AlbumListItemControls> album_list_items_;
  // Until the program makes one service for every window; declared before its clients, so it goes last.
  std::unique_ptr<DecodeService> decode_service_;
  std::unique_ptr<DecodeClient> cover_loader_;

  TexturedPanel* tool_bar_ = nullptr;
  GradientLabel* album_plate_ = nullptr;
  QComboBox* album_selector_ = nullptr;
  QSpinBox* column_spin_ = nullptr;
  QSpinBox* row_spin_ = nullptr;
  QToolButton* sound_button_ = nullptr;
  QLabel* sound_label_ = nullptr;
  QToolButton* export_button_ = nullptr;
  QToolButton* settings_button_ = nullptr;
  QToolButton* about_button_ = nullptr;
  std::vector<QToolButton*> album_buttons_;  // the seven enabled once an album is open
  QFrame* grid_area_ = nullptr;
  ThumbnailSheet* sheet_ = nullptr;
  QScrollBar* scroll_bar_ = nullptr;
  TexturedPanel* caption_panel_ = nullptr;
  std::array<QLabel*, 3> caption_labels_{};
  std::array<QLineEdit*, 3> caption_edits_{};
  std::array<QToolButton*, 6> scroll_buttons_{};
  QToolButton* calendar_button_ = nullptr;
  QStatusBar* status_bar_ = nullptr;
  TexturedPanel* start_page_ = nullptr;
  QWidget* album_list_ = nullptr;
};

}  // namespace kadrion
