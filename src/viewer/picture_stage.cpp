#include "viewer/picture_stage.h"

#include <QApplication>
#include <QFileInfo>
#include <QFrame>
#include <QMouseEvent>
#include <QMovie>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "common/file_facts.h"
#include "common/path_text_qt.h"
#include "picture/animation_reader.h"
#include "picture/decode_service.h"
#include "picture/device_pixels.h"
#include "picture/picture_decoder.h"
#include "picture/scale_nearest.h"

namespace kadrion {

// The picture control (Image1) and the animation control (RxGIFAnimator1): stretches its pixels to
// the display size, painting only the part in view, so that a picture zoomed to many times the
// screen never costs more than the screen.
class StagePicture : public QWidget {
 public:
  StagePicture(PictureStage& stage, QWidget* parent) : QWidget(parent), stage_(stage) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
  }
  void SetPicture(const QImage& image, QSize display, bool sharp) {
    image_ = image;
    display_ = display;
    sharp_ = sharp;
    update();
  }
  const QImage& Image() const { return image_; }
  bool Sharp() const { return sharp_; }

 protected:
  void paintEvent(QPaintEvent* event) override {
    QPainter painter(this);
    const QRect target = event->rect();
    if (image_.isNull() || display_.isEmpty()) {
      painter.fillRect(target, QColor(64, 64, 64));
    } else {
      // The part of the pixels that lands in the exposed rectangle; the rest is never touched.
      const double sx = static_cast<double>(image_.width()) / display_.width();
      const double sy = static_cast<double>(image_.height()) / display_.height();
      const QRectF source(target.x() * sx, target.y() * sy, target.width() * sx, target.height() * sy);
      // Enlarged many times, pixels are shown as the squares they are.
      painter.setRenderHint(QPainter::SmoothPixmapTransform, sx > 0.25 && sy > 0.25);
      painter.drawImage(QRectF(target), image_, source);
    }
    emit stage_.PicturePainted(sharp_ && !image_.isNull());
  }

 private:
  PictureStage& stage_;
  QImage image_;
  QSize display_;
  bool sharp_ = false;
};

namespace {

// A sharp picture of the shown cell is wanted before the pictures ahead are.
constexpr int kAheadPriority = DecodeClient::kUrgent - 1;
// The largest side a picture is shown at: a widget holds at most 16,777,215 pixels a side.
constexpr int kMaxShownSide = 16'000'000;

}  // namespace

PictureStage::PictureStage(DecodeService& decoder, CellPictures cell, QWidget* parent)
    : QWidget(parent),
      decoder_(std::make_unique<DecodeClient>(decoder)),
      animations_(new AnimationReader(this)),
      cell_(std::move(cell)),
      fallbacks_(&decoder.Fallbacks()) {
  setObjectName(QStringLiteral("PictureStage"));
  setAccessibleName(QStringLiteral("Картинка и фон"));
  setMouseTracking(true);
  frame_panel_ = new QFrame(this);
  frame_panel_->setObjectName(QStringLiteral("Panel3"));
  frame_panel_->setAccessibleName(QStringLiteral("Картинка"));
  frame_panel_->setFrameStyle(QFrame::Panel | QFrame::Raised);
  frame_panel_->setLineWidth(1);
  frame_panel_->setAutoFillBackground(true);
  still_ = new StagePicture(*this, frame_panel_);
  still_->setObjectName(QStringLiteral("Image1"));
  still_->setAccessibleName(QStringLiteral("Картинка"));
  animation_ = new StagePicture(*this, frame_panel_);
  animation_->setObjectName(QStringLiteral("RxGIFAnimator1"));
  animation_->setAccessibleName(QStringLiteral("Анимация"));
  animation_->hide();
  for (StagePicture* picture : {still_, animation_}) picture->installEventFilter(this);
  connect(decoder_.get(), &DecodeClient::Ready, this, &PictureStage::OnDecoded);
  connect(decoder_.get(), &DecodeClient::FactsReady, this, &PictureStage::OnFacts);
  connect(animations_, &AnimationReader::Ready, this, &PictureStage::OnAnimationRead);
  // The program's fallback pictures are read off this thread when first shown: shown again then.
  connect(fallbacks_, &FallbackPictures::Read, this, [this] {
    if (!shown_failed_) return;
    ShowFallback();
    PlaceAgain();
  });
}

PictureStage::~PictureStage() {
  // The movie and the decoder's client go before the widgets they paint into.
  StopMovie();
  decoder_.reset();
}

void PictureStage::SetBackground(const QImage& album, const QImage& texture, const QColor& colour) {
  background_ = album.isNull() ? texture : album;
  if (album.width() > width()) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QImage scaled;
    if (ScaleBitmapNearest(scaled, album, width(), height() - area_.caption_height)) background_ = scaled;
    QApplication::restoreOverrideCursor();
  }
  background_tile_ = QPixmap();
  background_colour_ = colour;
  update();
}

bool PictureStage::Decoding() const { return (decoder_ && !decoder_->Idle()) || animations_->Busy(); }

StagePicture* PictureStage::Visible() const { return animation_shown_ ? animation_ : still_; }

bool PictureStage::ShownSharp() const { return Visible()->Sharp() && !Visible()->Image().isNull(); }

void PictureStage::StopMovie() { movie_.reset(); }

void PictureStage::Stop() {
  StopMovie();
  decoder_->CancelAll();
}

void PictureStage::Show(const StageItem& item) {
  StopMovie();
  shown_ = item;
  // A screen reader says which picture is shown.
  const QString name =
      QStringLiteral("Картинка %1: %2").arg(item.number).arg(QFileInfo(item.path).fileName());
  for (QWidget* picture : std::initializer_list<QWidget*>{frame_panel_, still_, animation_}) {
    picture->setAccessibleName(name);
  }
  animation_shown_ = item.animated;
  shown_failed_ = item.failed || decoder_->KindOf(item.path) == PictureKind::kUnknown;
  size_pending_ = false;
  natural_ = item.natural;
  image_ = QImage();
  const auto ready = ready_.find(item.id);
  const bool has_ready = ready != ready_.end() && ready->second.path == item.path;
  const bool has_cell = item.id >= 0 && item.id < kSlideWithoutCell;
  const QByteArray playing =
      animation_shown_ && cell_.animation && has_cell ? cell_.animation(item.id) : QByteArray();
  // The animation a cell plays is the picture, whatever a later read ahead of the file met.
  if (!shown_failed_ && has_ready && ready->second.failed && playing.isEmpty()) shown_failed_ = true;
  if (!shown_failed_ && animation_shown_) {
    // The animation the cell plays is taken over; otherwise the cell's frame stands in until the
    // animation plays from the file's bytes, read off this thread.
    if (cell_.thumbnail && has_cell) image_ = cell_.thumbnail(item.id);
    if (has_ready && !ready->second.animation.isEmpty()) {
      Animate(ready->second.animation);
    } else if (!playing.isEmpty()) {
      Animate(playing);
    } else {
      animations_->Read(item.id, item.path);
    }
    if (natural_.isEmpty()) natural_ = image_.size();
  } else if (!shown_failed_) {
    if (has_ready) {
      image_ = ready->second.image;
    } else if (cell_.thumbnail && item.id >= 0 && item.id < kSlideWithoutCell) {
      image_ = cell_.thumbnail(item.id);
    }
    if (natural_.isEmpty()) {
      // The size is read off this thread (the disk may be slow); the cell's picture, or a plate of
      // a cell's size, stands in meanwhile and nothing is decoded until it is known.
      size_pending_ = true;
      natural_ = image_.isNull() ? QSize(160, 120) : image_.size();
      decoder_->AskFacts(item.id, item.path, DecodeClient::kUrgent);
    }
  }
  if (shown_failed_) ShowFallback();
  still_->setVisible(!animation_shown_);
  animation_->setVisible(animation_shown_);
  PlaceAgain();
}

void PictureStage::ShowFallback() {
  shown_failed_ = true;
  StopMovie();
  // On a screen of a higher density the twin of twice the pixels is shown.
  const bool twice = devicePixelRatioF() > 1;
  const FallbackPictures::Picture fallback =
      fallbacks_ ? fallbacks_->Of(animation_shown_, twice) : FallbackPictures::Picture{};
  if (animation_shown_ && !fallback.bytes.isEmpty()) {
    Animate(fallback.bytes);
  } else {
    image_ = fallback.image;
    if (image_.isNull()) {
      // Without the decoder's fallback pictures a grey plate stands for the picture.
      image_ = QImage(160, 120, QImage::Format_RGB32);
      image_.fill(QColor(128, 128, 128));
    }
  }
  // The twin takes the plain picture's place: as large in the window's units, twice as sharp.
  natural_ = twice ? image_.size() / 2 : image_.size();
}

void PictureStage::Animate(const QByteArray& bytes) {
  StopMovie();
  movie_ = AnimationOf(bytes);
  if (!movie_) {
    if (!shown_failed_) ShowFallback();
    return;
  }
  image_ = movie_->currentImage();
  if (natural_.isEmpty() || shown_failed_) natural_ = image_.size();
  connect(movie_.get(), &QMovie::frameChanged, this, [this] {
    image_ = movie_->currentImage();
    animation_->SetPicture(image_, {display_.width, display_.height}, true);
  });
  movie_->start();
}

void PictureStage::OnAnimationRead(int id, const QString& path, const QByteArray& bytes) {
  if (id == shown_.id && path == shown_.path && animation_shown_ && !shown_failed_) {
    const QSize before = natural_;
    if (bytes.isEmpty()) {
      ShowFallback();
    } else {
      Animate(bytes);
    }
    if (natural_ != before) {
      PlaceAgain();
    } else {
      ApplyFrame();
    }
    return;
  }
  ready_[id] = Ready{path, {}, bytes, bytes.isEmpty()};
}

PictureStage::PlaceResult PictureStage::Place(const ZoomBox& zoom, bool zoom_changed) {
  return PlaceBy(zoom, zoom_changed);
}

void PictureStage::PlaceAgain() { PlaceBy(zoom_, false); }

PixelSize PictureStage::LayoutSize(QSize natural) const {
  const double ratio = std::max(devicePixelRatioF(), 1.0);
  if (ratio == 1.0 || natural.isEmpty()) return {natural.width(), natural.height()};
  return {std::max(1, static_cast<int>(std::lround(natural.width() / ratio))),
          std::max(1, static_cast<int>(std::lround(natural.height() / ratio)))};
}

QSize PictureStage::DevicePixelsOf(PixelSize display) const {
  return DevicePixels(QSize(display.width, display.height), devicePixelRatioF());
}

QSize PictureStage::ShownLayoutSize() const {
  const PixelSize size = LayoutSize(natural_);
  return {size.width, size.height};
}

PictureStage::PlaceResult PictureStage::PlaceBy(const ZoomBox& zoom, bool zoom_changed) {
  PlaceResult result;
  const PixelSize picture = LayoutSize(natural_);
  ZoomBox box = zoom;
  const auto place = [&] {
    return animation_shown_ ? PlaceAnimation(picture, area_, box) : PlacePicture(picture, area_, box);
  };
  Placement placed = place();
  if (placed.outcome == Placement::Outcome::kPlaced &&
      std::max(placed.display.width, placed.display.height) > kMaxShownSide) {
    // Beyond what a window can hold the zoom stops there.
    const int percent =
        static_cast<int>(int64_t{kMaxShownSide} * 100 / std::max(picture.width, picture.height));
    box = ZoomBox{std::nullopt, PercentText(percent)};
    result.stopped_at = percent;
    placed = place();
  }
  if (placed.outcome == Placement::Outcome::kConversionError) {
    result.outcome = Placed::kRefused;
    return result;
  }
  zoom_ = box;
  if (placed.outcome == Placement::Outcome::kUnchanged) {
    result.outcome = Placed::kUnchanged;
    // The picture on screen is the one shown now, at the size it had.
    ApplyFrame();
    return result;
  }
  display_ = placed.display;
  frame_ = zoom_changed ? ZoomChangedFrame(placed) : placed.frame;
  ApplyFrame();
  RequestSharp();
  return result;
}

void PictureStage::ApplyFrame() {
  frame_panel_->setGeometry(frame_.left, frame_.top, frame_.width, frame_.height);
  StagePicture* picture = Visible();
  picture->setGeometry(1, 1, display_.width, display_.height);
  const QSize display(display_.width, display_.height);
  picture->SetPicture(image_, display,
                      animation_shown_ || shown_failed_ ||
                          !DecodeClient::NeedsRedecode(image_.size(), DevicePixelsOf(display_)));
  const bool draggable = !FrameFitsBand(frame_, area_);
  for (StagePicture* each : {still_, animation_})
    each->setCursor(draggable ? (dragging_ ? Qt::ClosedHandCursor : Qt::OpenHandCursor) : Qt::ArrowCursor);
}

void PictureStage::RequestFor(const StageItem& item, int priority) {
  if (item.path.isEmpty() || decoder_->KindOf(item.path) == PictureKind::kUnknown) return;
  if (item.animated) {
    // An animation ahead: its bytes are read, to play at once when it is stepped to, unless its cell
    // plays it already (it is taken from there at the step).
    const bool has_cell = item.id >= 0 && item.id < kSlideWithoutCell;
    if (cell_.animation && has_cell && !cell_.animation(item.id).isEmpty()) return;
    const auto ready = ready_.find(item.id);
    if (ready == ready_.end() || ready->second.path != item.path) animations_->Read(item.id, item.path);
    return;
  }
  const Placement placed = PlacePicture(LayoutSize(item.natural), area_, zoom_);
  if (placed.outcome != Placement::Outcome::kPlaced) return;
  // Decoded for the screen's pixels, on a screen of a higher density too.
  const QSize display = DevicePixelsOf(placed.display);
  if (display.isEmpty()) return;
  requested_[item.id] = item.path;
  // Up to its own size a picture is decoded (for a JPEG, at the smallest DCT scale that covers it)
  // and stretched for the screen; beyond it the whole picture is enlarged where it is painted.
  if (display.width() >= item.natural.width() || display.height() >= item.natural.height()) {
    decoder_->RequestFullSize(item.id, item.path, priority);
  } else {
    decoder_->Request(item.id, item.path, display, priority);
  }
}

void PictureStage::RequestSharp() {
  if (animation_shown_ || shown_failed_ || size_pending_ || shown_.path.isEmpty()) return;
  if (!DecodeClient::NeedsRedecode(image_.size(), DevicePixelsOf(display_)) && still_->Sharp()) return;
  StageItem item = shown_;
  item.natural = natural_;
  RequestFor(item, DecodeClient::kUrgent);
}

void PictureStage::GetReady(int first, int last, std::vector<StageItem> ahead) {
  decoder_->SetVisible(first, last);
  decoder_->CancelOutside(first, last);
  for (auto it = ready_.begin(); it != ready_.end();) {
    const bool kept =
        it->first == shown_.id ||
        std::any_of(ahead.begin(), ahead.end(), [&](const StageItem& item) { return item.id == it->first; });
    it = kept ? std::next(it) : ready_.erase(it);
  }
  ahead_ = std::move(ahead);
  // The picture the user waits for comes first: the ones ahead are asked for once it is sharp.
  ahead_wanted_ = !ShownSharp() && !shown_failed_ && !animation_shown_;
  if (!ahead_wanted_) AskAhead();
}

void PictureStage::AskAhead() {
  ahead_wanted_ = false;
  for (const StageItem& item : ahead_) {
    if (item.failed || (item.natural.isEmpty() && !item.animated)) continue;
    RequestFor(item, kAheadPriority);
  }
}

void PictureStage::OnDecoded(int id, const QImage& image, QSize natural_size, bool failed) {
  const auto requested = requested_.find(id);
  if (requested == requested_.end()) return;
  const QString path = requested->second;
  if (id == shown_.id && path == shown_.path && !animation_shown_ && !shown_failed_) {
    if (failed) {
      ShowFallback();
      PlaceAgain();
    } else if (natural_size.isValid() && natural_size != natural_) {
      natural_ = natural_size;
      image_ = image;
      PlaceAgain();
    } else if (image_.isNull() || !still_->Sharp() ||
               image.width() * image.height() >= image_.width() * image_.height()) {
      image_ = image;
      ApplyFrame();
    }
    if (ahead_wanted_ && (ShownSharp() || shown_failed_)) AskAhead();
  }
  if (id != shown_.id) ready_[id] = Ready{path, image, {}, failed};
}

void PictureStage::OnFacts(int id, const FileFacts& facts) {
  if (id != shown_.id || !size_pending_) return;
  size_pending_ = false;
  if (facts.natural_size.isValid() && !facts.natural_size.isEmpty()) {
    natural_ = facts.natural_size;
  } else {
    ShowFallback();
  }
  PlaceAgain();
}

void PictureStage::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  if (background_.isNull()) {
    painter.fillRect(event->rect(), background_colour_);
  } else {
    if (background_tile_.isNull()) background_tile_ = QPixmap::fromImage(background_);
    painter.drawTiledPixmap(rect(), background_tile_);
  }
}

void PictureStage::mousePressEvent(QMouseEvent* event) { event->accept(); }

void PictureStage::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  emit Clicked();
}

void PictureStage::mouseDoubleClickEvent(QMouseEvent* event) {
  event->accept();
  emit DoubleClicked();
}

bool PictureStage::eventFilter(QObject* watched, QEvent* event) {
  if (watched != still_ && watched != animation_) return QWidget::eventFilter(watched, event);
  // Only the mouse cases below read the event as a mouse event.
  const auto global_position = [event] {
    return static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
  };
  switch (event->type()) {
    case QEvent::MouseButtonPress:
      // PanFrame: a picture larger than the band follows the mouse until the button is let go.
      if (!FrameFitsBand(frame_, area_)) {
        dragging_ = true;
        drag_start_ = global_position();
        drag_frame_start_ = QPoint(frame_.left, frame_.top);
        static_cast<QWidget*>(watched)->setCursor(Qt::ClosedHandCursor);
      }
      return true;
    case QEvent::MouseMove:
      if (dragging_) {
        const QPoint moved = global_position() - drag_start_;
        frame_.left = drag_frame_start_.x() + moved.x();
        frame_.top = drag_frame_start_.y() + moved.y();
        frame_panel_->move(frame_.left, frame_.top);
      }
      return true;
    case QEvent::MouseButtonRelease:
      if (dragging_) {
        dragging_ = false;
        frame_ = PullFrameBack(frame_, area_);
        ApplyFrame();
      }
      emit Clicked();
      return true;
    case QEvent::MouseButtonDblClick:
      emit DoubleClicked();
      return true;
    default:
      return QWidget::eventFilter(watched, event);
  }
}

}  // namespace kadrion
