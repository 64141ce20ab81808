#pragma once

#include <QDate>
#include <QImage>
#include <QPixmap>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QWidget>
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "widgets/window_theme.h"
#include "session/pending_captions.h"
#include "viewer/navigation.h"
#include "viewer/zoom_fit.h"

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMovie;
class QSpinBox;
class QTimer;
class QToolButton;

namespace kadrion {

class AlbumSession;
class DecodeClient;
class DecodeService;
class ErrorBoundary;
class ProgramFiles;
class UserDialogs;
class ViewerPicture;
class ViewerPanel;
struct OptionsInEffect;
struct Picture;

// What a viewer works with. The references are the program's own and outlive the viewer; the rest
// is handed over by value when the viewer opens.
struct ViewerParts {
  const ProgramFiles& files;
  AlbumSession& session;
  const OptionsInEffect& options;
  UserDialogs& dialogs;
  ErrorBoundary& boundary;
  DecodeService& decoder;
  WindowTheme theme;
  // The open album's background (BackgroundBitmap); null without one: the sheet's texture is used.
  QImage background;
  // The cell's small picture, shown while the picture is decoded for the screen; may be empty.
  std::function<QImage(int cell)> thumbnail;
  // Whether the slide show starts again at the first picture after the last (SlideRound).
  bool slide_round = true;
};

// The full-screen viewer (TForm3, "Кадрион"): one picture of the open album over the work area,
// the tool bar above it and the picture's captions below. Stepping, zoom and the slide show follow
// the rules of viewer/navigation.h and viewer/zoom_fit.h; every picture is decoded for the size it is
// shown at, off the user-interface thread, with both neighbours (or the next slide) decoded ahead.
class ViewerWindow : public QWidget {
  Q_OBJECT

 public:
  explicit ViewerWindow(ViewerParts parts, QWidget* parent = nullptr);
  ~ViewerWindow() override;

  // The cell the viewer shows when it is shown (CurrentIndex). Called before the first showing.
  void Open(int index);

  // The handlers of the window's commands; each runs through the error boundary.
  void StepNext();
  void StepPrevious();
  void ToggleSlideShow();
  // One tick of the slide timer (Timer1).
  void SlideTick();
  void IntervalChanged(int milliseconds);
  void ToggleSound();
  // A choice in the zoom box's list, Enter in it or Ctrl + wheel.
  void ZoomChanged();
  // Stops the show and lets the picture's sound go; the window closes after it.
  void CloseViewer();
  // One tick of the text-scroll timer (Timer2).
  void ScrollTick();
  void ChooseDate();

  int CurrentIndex() const { return current_index_; }
  int SlidePosition() const { return slide_position_; }
  bool SlideShowRunning() const;
  // The picture on screen: its file, its number in the album, whether it is the fallback picture.
  QString ShownPath() const { return shown_.path; }
  int ShownNumber() const { return shown_.number; }
  bool ShownFailed() const { return shown_.failed; }
  bool ShownAnimated() const { return shown_.animation; }
  // The picture's own size and the size it is shown at.
  QSize ShownNaturalSize() const { return shown_.natural; }
  QSize DisplaySize() const { return {display_.width, display_.height}; }
  // The pixels the shown picture is painted from, and whether they are sharp at the shown size.
  QImage ShownImage() const { return shown_.image; }
  bool ShownSharp() const;
  // True while a picture of this viewer is being decoded (the shown one or one ahead).
  bool Decoding() const;
  // The frame (Panel3) as the rules placed it.
  FrameRect Frame() const { return frame_; }
  // The captions the edits came from.
  const PendingCaptions& Captions() const { return captions_; }

 signals:
  // A picture with a sound is shown while the sound is on: its sound should play.
  void PictureSoundWanted(QString path);
  // The sound of the picture shown before should stop.
  void PictureSoundStopped();
  // The sound switch changed (the album's music follows it).
  void SoundToggled(bool on);
  // The shown picture was painted; `sharp` when from pixels decoded for its size.
  void PicturePainted(bool sharp);
  // Captions of picture `number` of album `key` were stored.
  void CaptionsStored(int key, int number);

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // What is on screen.
  struct Shown {
    int id = -1;     // the cell's position; a slide without a cell has an id of its own
    int number = 0;  // the picture's number in the album
    QString path;
    bool animation = false;
    bool failed = false;  // the fallback picture stands for it
    QSize natural;        // the size the rules place
    QImage image;         // the pixels painted (maybe smaller than the display while decoding)
  };
  // A picture decoded ahead (PreviousCopy, NextCopy, the next slide).
  struct ReadyPicture {
    QString path;
    QImage image;
    bool failed = false;
  };
  enum class KeySource { kZoomBox, kCaptionEdit, kOther };

  void BuildToolBar();
  void BuildCaptionPanel();
  template <typename Command>
  void Guard(Command&& command);

  void ViewerSetUp();
  void Layout();
  ViewerArea Area() const;
  ZoomBox Box() const;
  ToolBarGeometry ToolBarNow() const;
  void ApplyPlaces(const ToolBarPlaces& places);
  void ApplyButtons(StepButtons buttons);
  StepButtons Buttons() const;
  // One step by `rule` (to the next or the previous cell), with the captions of the cell left stored.
  void Step(StepOutcome (*rule)(int, int, StepButtons));
  int CellCount() const;

  // Shows cell `index`'s picture: the copy made ahead when there is one.
  void ShowCell(int index);
  void ShowPicture(int id, int number, const QString& path, QSize natural, bool failed);
  // The position of the cell of picture `number`, or none.
  std::optional<int> CellOfNumber(int number) const;
  void ShowFallback();
  QImage FallbackImage(bool gif);
  // Sizes and places the picture for the zoom box; false when the typed percentage was refused.
  bool Place(bool zoom_changed);
  void ApplyFrame();
  void RequestSharp();
  // Asks for picture `id` of `path` decoded for how the zoom box would show it.
  void RequestFor(int id, const QString& path, QSize natural, int priority);
  void PrefetchNeighbours();
  void PrefetchNextSlide();
  void OnDecoded(int id, const QImage& image, QSize natural_size, bool failed);

  bool ShowCaptionsOf(int index, bool play_sound);
  void ShowSlide(int number, const Picture& picture);
  void ShowEditTexts(const CaptionTexts& texts);
  void ScrollCaptions();
  // Stores the edits for the picture they came from when they changed; the focus goes to Edit4.
  void StoreShownCaptions();
  void FocusTarget();
  void StopShow();
  // Plus and minus: the zoom steps by ten percent from what is shown.
  void StepZoom(ZoomKey key);
  void HandleKeyRelease(QKeyEvent* event, KeySource source);
  void ShowSoundState();
  void ReportConversion(const QString& text);

  const ProgramFiles& files_;
  AlbumSession& session_;
  const OptionsInEffect& options_;
  UserDialogs& dialogs_;
  ErrorBoundary& boundary_;
  WindowTheme theme_;
  QImage album_background_;
  std::function<QImage(int)> thumbnail_;
  bool slide_round_ = true;
  std::unique_ptr<DecodeClient> decoder_;
  PendingCaptions captions_;

  int current_index_ = 0;  // CurrentIndex
  int slide_position_ = 0;
  int wheel_count_ = 0;
  bool show_running_ = false;
  bool set_up_ = false;
  bool closed_ = false;
  bool loading_texts_ = false;
  std::optional<int> zoom_selection_;
  Shown shown_;
  PixelSize display_;
  FrameRect frame_;
  std::map<int, ReadyPicture> ready_;
  std::map<int, QString> requested_;  // the file each id last asked the decoder for
  std::unique_ptr<QMovie> movie_;
  QImage background_;
  QPixmap background_tile_;
  // The neighbours (or the next slide) are decoded once the shown picture is sharp.
  bool neighbours_wanted_ = false;
  QImage fallback_jpg_;
  QImage fallback_gif_;
  bool dragging_ = false;
  QPoint drag_start_;
  QPoint drag_frame_start_;

  ViewerPanel* panel1_ = nullptr;
  ViewerPanel* panel2_ = nullptr;
  QToolButton* previous_button_ = nullptr;  // SpeedButton1
  QToolButton* next_button_ = nullptr;      // SpeedButton2
  QToolButton* slide_button_ = nullptr;     // SpeedButton4
  QSpinBox* interval_ = nullptr;            // SpinEdit1
  QLabel* interval_label_ = nullptr;        // Label1
  QToolButton* sound_button_ = nullptr;     // SpeedButton6
  QLabel* sound_label_ = nullptr;           // Label2
  QLabel* zoom_label_ = nullptr;            // Label3
  QComboBox* zoom_box_ = nullptr;           // ComboBox1
  std::array<QLabel*, 3> caption_labels_{};
  std::array<QLineEdit*, 3> edits_{};
  QToolButton* date_button_ = nullptr;  // SpeedButton3
  std::array<QToolButton*, 6> scroll_buttons_{};
  QLineEdit* focus_target_ = nullptr;   // Edit4
  QFrame* frame_panel_ = nullptr;       // Panel3
  ViewerPicture* still_ = nullptr;      // Image1
  ViewerPicture* animation_ = nullptr;  // RxGIFAnimator1
  QTimer* slide_timer_ = nullptr;       // Timer1
  QTimer* scroll_timer_ = nullptr;      // Timer2
  QDate calendar_date_;
};

}  // namespace kadrion
