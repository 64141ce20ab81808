#pragma once

#include <QByteArray>
#include <QImage>
#include <QPixmap>
#include <QPoint>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "viewer/zoom_fit.h"

class QFrame;
class QMovie;

namespace kadrion {

struct FileFacts;

class AnimationReader;
class DecodeClient;
class DecodeService;
class FallbackPictures;
class StagePicture;

// A picture the stage shows or gets ready: a cell's (id = its position) or a slide's without a
// cell (an id above every cell's).
struct StageItem {
  int id = -1;
  int number = 0;  // the picture's number in the album
  QString path;
  QSize natural;        // its size when known (empty: read when it is shown)
  bool failed = false;  // known not to decode: the fallback picture stands for it
  // Played as an animation: its facts say it has several frames or, while they are not known, its
  // format may have them.
  bool animated = false;
};

// Decoder ids of slides that have no cell: above every cell's position.
inline constexpr int kSlideWithoutCell = 1 << 28;

// What the viewer takes from the main window's cell of a picture instead of reading its file again.
struct CellPictures {
  // The cell's small picture (a GIF cell's current frame); null when it has none.
  std::function<QImage(int cell)> thumbnail;
  // An animated GIF cell's file while the cell plays it; empty otherwise.
  std::function<QByteArray(int cell)> animation;
};

// The part of the viewer behind its bars: the album's background, and the frame (Panel3) with the
// still picture (Image1) or the animation (RxGIFAnimator1). It asks for every picture decoded for
// the size it is shown at, off the user-interface thread, gets the pictures ahead ready once the
// shown one is sharp, places the frame by the zoom rules, lets the user drag a frame larger than
// the band and paints only the part of the picture in view. GIF animations play from their file's
// bytes, read off the user-interface thread.
class PictureStage : public QWidget {
  Q_OBJECT

 public:
  // `cell` gives a cell's small picture, shown until the decode arrives, and a GIF cell's animation,
  // played at once; `decoder` gives the fallback picture shown for a picture that fails.
  PictureStage(DecodeService& decoder, CellPictures cell, QWidget* parent = nullptr);
  ~PictureStage() override;

  // The album's background behind everything, stretched to the stage above the caption panel when
  // it is wider (the main window keeps its own picture); without one, `texture` tiled, or `colour`.
  void SetBackground(const QImage& album, const QImage& texture, const QColor& colour);
  // The window's client area and its bars.
  void SetArea(const ViewerArea& area) { area_ = area; }
  const ViewerArea& Area() const { return area_; }

  // Shows `item`: the copy decoded ahead when there is one, else the cell's small picture until the
  // decode for the screen arrives. Placed by the last zoom placed with.
  void Show(const StageItem& item);

  enum class Placed { kPlaced, kUnchanged, kRefused };
  struct PlaceResult {
    Placed outcome = Placed::kPlaced;
    // The percentage the zoom stopped at, beyond what a window can hold; the box should say it.
    std::optional<int> stopped_at;
  };
  // Sizes and places the picture for `zoom`; a choice of the zoom box (`zoom_changed`) leaves the
  // frame without its two border pixels. A refused percentage changes nothing and is kept from.
  PlaceResult Place(const ZoomBox& zoom, bool zoom_changed);
  // The zoom the picture was placed by last: a refused percentage leaves it in effect.
  const ZoomBox& Zoom() const { return zoom_; }
  // Places again by the zoom placed with last (after a resize, or a picture whose size changed).
  void PlaceAgain();

  // The pictures to get ready once the shown one is sharp, in order; ids from `first` to `last`
  // (and the shown one) keep their work, the rest is cancelled.
  void GetReady(int first, int last, std::vector<StageItem> ahead);

  void Stop();

  const StageItem& Shown() const { return shown_; }
  bool ShownAnimated() const { return animation_shown_; }
  bool ShownFailed() const { return shown_failed_; }
  QSize ShownNaturalSize() const { return natural_; }
  // The shown picture's size in the window's units, which the zoom percentages are of: on a screen
  // of a higher density "100%" shows one picture pixel on one screen pixel.
  QSize ShownLayoutSize() const;
  QImage ShownImage() const { return image_; }
  bool ShownSharp() const;
  QSize DisplaySize() const { return {display_.width, display_.height}; }
  FrameRect Frame() const { return frame_; }
  bool Decoding() const;
  bool Dragging() const { return dragging_; }

 signals:
  // The shown picture was painted; `sharp` when from pixels decoded for its size.
  void PicturePainted(bool sharp);
  // A click on the picture or on the free space around it, and a double click there.
  void Clicked();
  void DoubleClicked();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  friend class StagePicture;
  // A still picture decoded ahead (PreviousCopy, NextCopy, the next slide) or a GIF's bytes.
  struct Ready {
    QString path;
    QImage image;
    QByteArray animation;
    bool failed = false;
  };

  PlaceResult PlaceBy(const ZoomBox& zoom, bool zoom_changed);
  void ApplyFrame();
  // `natural` (picture pixels) in the window's units, for the placing rules.
  PixelSize LayoutSize(QSize natural) const;
  // The screen pixels a picture shown at `display` covers: what it is decoded for.
  QSize DevicePixelsOf(PixelSize display) const;
  void RequestSharp();
  void RequestFor(const StageItem& item, int priority);
  void AskAhead();
  void OnDecoded(int id, const QImage& image, QSize natural_size, bool failed);
  // The size of a picture shown before it was known (a slide without a cell), read off this thread.
  void OnFacts(int id, const FileFacts& facts);
  void OnAnimationRead(int id, const QString& path, const QByteArray& bytes);
  void Animate(const QByteArray& bytes);
  void ShowFallback();
  void StopMovie();
  StagePicture* Visible() const;

  std::unique_ptr<DecodeClient> decoder_;
  AnimationReader* animations_ = nullptr;
  CellPictures cell_;
  QPointer<FallbackPictures> fallbacks_;  // the decoder's

  ViewerArea area_;
  ZoomBox zoom_{kZoomBestFit, ""};
  StageItem shown_;
  bool animation_shown_ = false;
  bool shown_failed_ = false;
  bool size_pending_ = false;  // the shown picture's size is being read; its cell's picture stands in
  QSize natural_;
  QImage image_;
  PixelSize display_;
  FrameRect frame_;
  std::map<int, Ready> ready_;
  std::map<int, QString> requested_;  // the file each id last asked the decoder for
  std::unique_ptr<QMovie> movie_;
  // The pictures ahead, asked for once the shown one is sharp.
  std::vector<StageItem> ahead_;
  bool ahead_wanted_ = false;
  QImage background_;
  QPixmap background_tile_;
  QColor background_colour_;
  bool dragging_ = false;
  QPoint drag_start_;
  QPoint drag_frame_start_;

  QFrame* frame_panel_ = nullptr;      // Panel3
  StagePicture* still_ = nullptr;      // Image1
  StagePicture* animation_ = nullptr;  // RxGIFAnimator1
};

}  // namespace kadrion
