#pragma once

#include <QImage>
#include <QSize>
#include <QString>
#include <QWidget>
#include <functional>

#include "session/pending_captions.h"
#include "viewer/album_entries.h"
#include "viewer/navigation.h"
#include "viewer/picture_stage.h"
#include "viewer/slide_show.h"
#include "viewer/zoom_fit.h"
#include "widgets/window_theme.h"

class QTimer;

namespace kadrion {

class AlbumSession;
class CaptionFlow;
class DecodeService;
class ErrorBoundary;
class ProgramFiles;
class UserDialogs;
class ViewerCaptionPanel;
class ViewerToolBar;
struct OptionsInEffect;

// What a viewer works with. The references are the program's own and outlive the viewer; the rest
// is handed over by value when the viewer opens.
struct ViewerParts {
  const ProgramFiles& files;
  AlbumSession& session;
  CaptionFlow& flow;
  const OptionsInEffect& options;
  UserDialogs& dialogs;
  ErrorBoundary& boundary;
  DecodeService& decoder;
  WindowTheme theme;
  // The open album's background (BackgroundBitmap); null without one: the sheet's texture is used.
  QImage background;
  // The cell's small picture, shown while the picture is decoded for the screen, and a GIF cell's
  // animation; either may be empty.
  CellPictures cell;
  // Whether the slide show starts again at the first picture after the last (SlideRound).
  bool slide_round = true;
};

// The full-screen viewer (TForm3, "Кадрион"): one picture of the open album over the work area.
// It assembles its rooms (the ViewerToolBar above, the ViewerCaptionPanel below, the PictureStage
// behind them, the SlideShow with the navigation rules) and routes the keys. The album's pictures
// are the session's; their texts come from the album's entries, read once when the viewer opens.
class ViewerWindow : public QWidget {
  Q_OBJECT

 public:
  explicit ViewerWindow(ViewerParts parts, QWidget* parent = nullptr);
  ~ViewerWindow() override = default;

  // The cell the viewer shows when it is shown (CurrentIndex). Called before the first showing.
  void Open(int index);

  // The handlers of the window's commands; each runs through the error boundary.
  void StepNext() { Step(StepDirection::kNext); }
  void StepPrevious() { Step(StepDirection::kPrevious); }
  void ToggleSlideShow();
  // One tick of the slide timer (Timer1).
  void SlideTick();
  void IntervalChanged(int milliseconds);
  void ToggleSound();
  // A choice in the zoom box's list, Enter in it or Ctrl + wheel.
  void ZoomChanged();
  // One tick of the text-scroll timer (Timer2).
  void ScrollTick();

  int CurrentIndex() const { return show_->CurrentIndex(); }
  int SlidePosition() const { return show_->SlidePosition(); }
  bool SlideShowRunning() const { return show_->Running(); }
  // The picture on screen: its file, its number in the album, whether it is the fallback picture.
  QString ShownPath() const { return stage_->Shown().path; }
  int ShownNumber() const { return stage_->Shown().number; }
  bool ShownFailed() const { return stage_->ShownFailed(); }
  bool ShownAnimated() const { return stage_->ShownAnimated(); }
  // The picture's own size and the size it is shown at.
  QSize ShownNaturalSize() const { return stage_->ShownNaturalSize(); }
  QSize DisplaySize() const { return stage_->DisplaySize(); }
  // The pixels the shown picture is painted from, and whether they are sharp at the shown size.
  QImage ShownImage() const { return stage_->ShownImage(); }
  bool ShownSharp() const { return stage_->ShownSharp(); }
  // True while a picture of this viewer is being decoded (the shown one or one ahead).
  bool Decoding() const { return stage_->Decoding(); }
  // The frame (Panel3) as the rules placed it.
  FrameRect Frame() const { return stage_->Frame(); }
  // The captions the edits came from.
  const PendingCaptions& Captions() const;

 signals:
  // A picture with a sound is shown while the sound is on: its sound should play.
  void PictureSoundWanted(QString path);
  // The sound of the picture shown before should stop.
  void PictureSoundStopped();
  // The sound switch changed (the album's music follows it).
  void SoundToggled(bool on);
  // The shown picture was painted; `sharp` when from pixels decoded for its size.
  void PicturePainted(bool sharp);

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  enum class KeySource { kZoomBox, kCaptionEdit, kOther };

  void ViewerSetUp();
  void Layout();
  int CellCount() const;
  void Step(StepDirection direction);
  StageItem CellItem(int index) const;
  void ShowCell(int index);
  // The edits show the texts of picture `number` (file `path`); a cell's description may carry its name.
  void ShowCaptionsOf(int number, const QString& path, bool file_name_desc);
  void ShowCaptionsOf(int index);
  // The main window removed the picture at `index` from the album, or added pictures at its end.
  void PictureRemoved(int index);
  void PicturesAppended();
  void PlaySoundOf(int number, bool stop_before);
  void ShowSlide(int number);
  void GetReady();
  // Stores the edits for the picture they came from when they changed; the focus goes to Edit4.
  // False when they could not be stored: what would leave the picture does not happen.
  bool StoreShownCaptions();
  void FocusTarget();
  void StopShow();
  // The tool bar shows whether the show runs: the interval box, the step buttons, `places`.
  void ShowShowState(const ToolBarPlaces& places);
  // Places the picture for what the zoom box says; a refused percentage is told once and the box
  // goes back to the zoom in effect.
  bool PlaceByZoomBox(bool zoom_changed);
  void SetZoomPercent(int percent, bool zoom_changed);
  // Plus, minus (`wheel` 0) and Ctrl + wheel: the zoom steps from what is shown.
  void StepZoom(std::optional<ZoomKey> key, int wheel);
  void HandleKeyRelease(QKeyEvent* event, KeySource source);

  const ProgramFiles& files_;
  AlbumSession& session_;
  const OptionsInEffect& options_;
  UserDialogs& dialogs_;
  ErrorBoundary& boundary_;
  WindowTheme theme_;
  QImage album_background_;
  bool slide_round_ = true;
  AlbumEntries entries_{session_};

  bool set_up_ = false;
  bool closed_ = false;
  bool busy_ = false;            // a step, a tick or a zoom is storing or placing
  bool awaiting_paint_ = false;  // a step was made and its picture is not painted yet

  ViewerToolBar* tool_bar_ = nullptr;
  ViewerCaptionPanel* caption_panel_ = nullptr;
  PictureStage* stage_ = nullptr;
  SlideShow* show_ = nullptr;
  QWidget* focus_target_ = nullptr;  // Edit4
  QTimer* escape_timer_ = nullptr;
  quint64 escape_time_ = 0;
};

}  // namespace kadrion
