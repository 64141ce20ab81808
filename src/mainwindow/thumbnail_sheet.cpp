#include "mainwindow/thumbnail_sheet.h"

#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QMovie>
#include <QPaintEvent>
#include <QPainter>
#include <QToolTip>
#include <algorithm>
#include <utility>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "common/path_text.h"
#include "common/path_text_qt.h"
#include "mainwindow/cell_hint.h"
#include "mainwindow/qt_geometry.h"
#include "picture/animation_reader.h"
#include "picture/decode_service.h"
#include "picture/device_pixels.h"
#include "picture/picture_decoder.h"
#include "session/album_session.h"

namespace kadrion {
namespace {

const QColor kSelectedLabel(0, 102, 255);
const QColor kSelectedText(255, 255, 0);

// A one-pixel box: raised has its light edge at the top left, lowered at the bottom right.
void DrawBox(QPainter& painter, const QRect& r, bool raised) {
  if (r.width() < 2 || r.height() < 2) return;
  const QColor light(255, 255, 255, 200);
  const QColor dark(0, 0, 0, 110);
  painter.setPen(raised ? light : dark);
  painter.drawLine(r.topLeft(), r.topRight());
  painter.drawLine(r.topLeft(), r.bottomLeft());
  painter.setPen(raised ? dark : light);
  painter.drawLine(r.bottomLeft(), r.bottomRight());
  painter.drawLine(r.topRight(), r.bottomRight());
}

// Where the layout rule in force puts the picture and frame of a cell for a picture of `natural` size.
CellGeometry FittedCell(Size grid_area, int column_count, int row_count, bool relaid,
                        std::optional<Size> natural) {
  return relaid ? kadrion::LayoutCells(grid_area, column_count, row_count, {natural}, 0).cells[0]
                : FirstPlacement(grid_area, column_count, row_count, 1, 1, natural);
}

// Gives the pages of freed pictures back to the system: thousands of thumbnails freed at once leave
// holes in the allocator's heaps that it would otherwise keep.
void ReleaseFreedMemory() {
#ifdef __GLIBC__
  malloc_trim(0);
#endif
}

}  // namespace

ThumbnailSheet::ThumbnailSheet(DecodeService& decoder, AlbumSession& session, QWidget* parent)
    : QWidget(parent),
      session_(session),
      fallbacks_(&decoder.Fallbacks()),
      decoder_(std::make_unique<DecodeClient>(decoder)),
      facts_(std::make_unique<DecodeClient>(decoder)),
      animations_(new AnimationReader(this)) {
  setObjectName(QStringLiteral("Panel2"));
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  // Thumbnails are shared with the desktop's other programs, and kept between runs; one that names
  // its picture's size spares reading the picture's header for the cell's facts.
  decoder_->UseThumbnailCache(true);
  facts_->UseThumbnailCache(true);
  connect(decoder_.get(), &DecodeClient::Ready, this, &ThumbnailSheet::OnThumbnail);
  connect(decoder_.get(), &DecodeClient::Dropped, this, &ThumbnailSheet::OnDropped);
  // A cell in view whose facts were not known has them read with its picture.
  connect(decoder_.get(), &DecodeClient::FactsReady, this, [this](int index, const FileFacts& facts) {
    if (index < 0 || index >= CellCount() ||
        cells_[static_cast<size_t>(index)].status != CellStatus::kUnknown)
      return;
    ApplyFacts(index, facts);
    // An animation plays once its facts say so.
    if (facts.animated) UpdateMovies();
  });
  connect(facts_.get(), &DecodeClient::BatchFactsReady, this, &ThumbnailSheet::OnFacts);
  connect(animations_, &AnimationReader::Ready, this, &ThumbnailSheet::OnAnimationRead);
  connect(&session, &AlbumSession::PictureRemoved, this, &ThumbnailSheet::RemoveCell);
  // The panels of the cell left and the cell chosen are painted again.
  connect(&session, &AlbumSession::SelectionChanged, this, qOverload<>(&QWidget::update));
  connect(fallbacks_, &FallbackPictures::Read, this, &ThumbnailSheet::RefitFailed);
}

ThumbnailSheet::~ThumbnailSheet() = default;

void ThumbnailSheet::SetFill(const QImage& fill) {
  fill_ = fill;
  tile_ = fill.isNull() ? QPixmap() : QPixmap::fromImage(fill);
  update();
}

void ThumbnailSheet::SetLook(const SheetLook& look) {
  look_ = look;
  panel_tile_ = look.panel_fill.isNull() ? QPixmap() : QPixmap::fromImage(look.panel_fill);
  update();
}

QImage ThumbnailSheet::FallbackPicture(bool animated, bool twice) const {
  return fallbacks_ ? fallbacks_->Of(animated, twice).image : QImage();
}

void ThumbnailSheet::RefitFailed() {
  for (int index = 0; index < CellCount(); ++index) {
    if (!Failed(index)) continue;
    session_.SetPictureFailed(index, FallbackPicture(MayAnimate(index)).size());
    Refit(index);
  }
}

QString ThumbnailSheet::PathOf(int index) const {
  const SessionPicture* picture = session_.PictureAt(index);
  return picture ? picture->path : QString();
}

bool ThumbnailSheet::MayAnimate(int index) const {
  return kadrion::MayAnimate(decoder_->KindOf(PathOf(index)));
}

bool ThumbnailSheet::Failed(int index) const {
  const SessionPicture* picture = session_.PictureAt(index);
  return picture && picture->failed;
}

QString ThumbnailSheet::HintOf(int index) const {
  const SessionPicture* picture = session_.PictureAt(index);
  if (!picture || !picture->facts || index >= CellCount() || !NaturalOf(index)) return {};
  // The file's size as an unsigned 32-bit value, beside the size shown (the fallback's when failed).
  return QString::fromStdString(CellHint(NameOf(picture->path.toStdString()),
                                         static_cast<uint32_t>(picture->facts->bytes),
                                         picture->natural_size.width(), picture->natural_size.height()));
}

QByteArray ThumbnailSheet::CellAnimation(int index) const {
  if (index < 0 || index >= CellCount()) return {};
  return Failed(index) ? QByteArray() : cells_[static_cast<size_t>(index)].animation;
}

std::optional<Size> ThumbnailSheet::NaturalOf(int index) const {
  const SessionPicture* picture = session_.PictureAt(index);
  if (!picture || cells_.at(static_cast<size_t>(index)).status == CellStatus::kUnknown ||
      picture->natural_size.isEmpty())
    return std::nullopt;
  return Size{picture->natural_size.width(), picture->natural_size.height()};
}

QString ThumbnailSheet::NumberText(int index) const {
  const SessionPicture* picture = session_.PictureAt(index);
  if (picture == nullptr || picture->AlbumKey == 0) return QString::number(index + 1);
  return QStringLiteral("%1: %2").arg(picture->AlbumName).arg(picture->PictureNumber);
}

void ThumbnailSheet::BuildCell(int column, int row, Size grid_area) {
  ThumbnailCell cell;
  cell.key = next_key_++;
  cell.geometry =
      FirstPlacement(grid_area, session_.ColumnCount(), session_.RowCount(), column, row, std::nullopt);
  grid_area_ = grid_area;
  relaid_ = false;
  cells_.push_back(std::move(cell));
  const int index = CellCount() - 1;
  update(PanelRect(index));
  const SessionPicture* picture = session_.PictureAt(index);
  if (picture && picture->facts) {
    // Known already (the window that added the picture looked at it): no need to look again.
    ApplyFacts(index, *picture->facts);
  } else {
    QueueFacts(index);
  }
}

void ThumbnailSheet::QueueFacts(int index) {
  unasked_.append({cells_.at(static_cast<size_t>(index)).key, PathOf(index)});
  if (unasked_.size() >= kFactsBatch) FlushFacts();
}

void ThumbnailSheet::FlushFacts() {
  // Asked in album order, which the pool keeps: the first screen's cells fill first.
  for (qsizetype first = 0; first < unasked_.size(); first += kFactsBatch)
    facts_->AskFactsBatch(unasked_.mid(first, kFactsBatch));
  unasked_.clear();
}

void ThumbnailSheet::Refit(int index) {
  ThumbnailCell& cell = cells_[static_cast<size_t>(index)];
  const std::optional<Size> natural = NaturalOf(index);
  const CellGeometry fitted =
      FittedCell(grid_area_, session_.ColumnCount(), session_.RowCount(), relaid_, natural);
  cell.geometry.picture = fitted.picture;
  cell.geometry.frame = fitted.frame;
}

int ThumbnailSheet::IndexOfKey(int key) const {
  // Keys grow in build order and cells keep that order when one leaves.
  const auto it = std::partition_point(cells_.begin(), cells_.end(),
                                       [key](const ThumbnailCell& cell) { return cell.key < key; });
  return it != cells_.end() && it->key == key ? static_cast<int>(it - cells_.begin()) : -1;
}

void ThumbnailSheet::OnFacts(const QList<IdFacts>& pictures) {
  bool near = false;
  for (const auto& [key, facts] : pictures) {
    // Looked up one by one: a missing file's picture leaves the list, and the later cells move up.
    const int index = IndexOfKey(key);
    if (index < 0 || cells_[static_cast<size_t>(index)].status != CellStatus::kUnknown) continue;
    if (facts.failure.reason != PictureFailureReason::kMissing && Near(index)) near = true;
    ApplyFacts(index, facts);
  }
  if (near) RequestVisible();
}

void ThumbnailSheet::ApplyFacts(int index, const FileFacts& facts) {
  if (facts.failure.reason == PictureFailureReason::kMissing) {
    // The album shows no cell for a missing file: the session drops it, and RemoveCell follows.
    session_.DropMissingPicture(index);
    return;
  }
  session_.SetPictureFacts(index, facts);
  ThumbnailCell& cell = cells_[static_cast<size_t>(index)];
  cell.status = NextStatus(cell.status, CellEvent::kFactsArrived);
  if (facts.failure.failed() || facts.natural_size.isEmpty()) {
    MarkFailed(index);
  } else {
    Refit(index);
  }
  update(PanelRect(index));
}

CellLayout ThumbnailSheet::LayoutCells(Size grid_area) {
  std::vector<std::optional<Size>> pictures;
  pictures.reserve(cells_.size());
  for (int i = 0; i < CellCount(); ++i) pictures.push_back(NaturalOf(i));
  CellLayout layout =
      kadrion::LayoutCells(grid_area, session_.ColumnCount(), session_.RowCount(), pictures, height());
  for (size_t i = 0; i < cells_.size(); ++i) cells_[i].geometry = layout.cells[i];
  grid_area_ = grid_area;
  relaid_ = true;
  update();
  RequestVisible();
  return layout;
}

void ThumbnailSheet::ClearCells() {
  decoder_->ForgetPictures();
  facts_->CancelAll();
  unasked_.clear();
  next_key_ = 0;
  for (ThumbnailCell& cell : cells_) StopMovie(cell);
  std::vector<ThumbnailCell>().swap(cells_);
  ReleaseFreedMemory();
  pressed_ = -1;
  update();
}

void ThumbnailSheet::RemoveCell(int index) {
  if (index < 0 || index >= CellCount()) return;
  // Decodes under way and pictures kept are for the old places of the pictures; facts asked for are
  // by key and still serve.
  decoder_->CancelAll();
  for (int c = index; c + 1 < CellCount(); ++c) {
    ThumbnailCell& cell = cells_[static_cast<size_t>(c)];
    ThumbnailCell& next = cells_[static_cast<size_t>(c + 1)];
    // Animations are bound to their cell's place; they start again for the new places.
    StopMovie(cell);
    StopMovie(next);
    const CellGeometry place = cell.geometry;
    cell = std::move(next);
    cell.geometry = place;
    cell.thumbnail = QImage();
    cell.status = NextStatus(cell.status, CellEvent::kDropped);
  }
  StopMovie(cells_.back());
  cells_.pop_back();
  unasked_.removeIf([this](const QPair<int, QString>& asked) { return IndexOfKey(asked.first) < 0; });
  // Each cell that moved up is fitted as a new cell is, by the first-placement rule.
  const bool relaid = std::exchange(relaid_, false);
  for (int c = index; c < CellCount(); ++c) Refit(c);
  relaid_ = relaid;
  pressed_ = -1;
  update();
  RequestVisible();
}

std::pair<int, int> ThumbnailSheet::CellsBetween(int top, int bottom) const {
  // Cells lie in album order down the sheet, row after row: their panels' edges never go up.
  const auto first = std::partition_point(cells_.begin(), cells_.end(), [top](const ThumbnailCell& cell) {
    return cell.geometry.panel.Bottom() <= top;
  });
  const auto last = std::partition_point(
      first, cells_.end(), [bottom](const ThumbnailCell& cell) { return cell.geometry.panel.top < bottom; });
  return {static_cast<int>(first - cells_.begin()), static_cast<int>(last - cells_.begin())};
}

int ThumbnailSheet::CellAt(QPoint point) const {
  const auto [first, end] = CellsBetween(point.y(), point.y() + 1);
  for (int i = first; i < end; ++i) {
    if (PanelRect(i).contains(point)) return i;
  }
  return -1;
}

std::optional<int> ThumbnailSheet::LastCellBottom() const {
  if (cells_.empty()) return std::nullopt;
  return cells_.back().geometry.panel.Bottom();
}

int ThumbnailSheet::SelectedCell() const { return session_.SelectedIndex(); }

void ThumbnailSheet::SetViewport(int top, int height) {
  view_top_ = top;
  view_height_ = height;
  RequestVisible();
}

QRect ThumbnailSheet::PanelRect(int index) const {
  return ToQRect(cells_.at(static_cast<size_t>(index)).geometry.panel);
}

void ThumbnailSheet::RequestCell(int index, int priority) {
  const ThumbnailCell& cell = cells_.at(static_cast<size_t>(index));
  if (cell.status == CellStatus::kUnknown) {
    // Its facts come with its picture, from one visit of the file (on a network disk each visit is
    // several round trips); the batch that asks them too finds them known.
    const qreal ratio = devicePixelRatioF();
    decoder_->RequestWithFacts(
        index, PathOf(index), DevicePixels(ToQRect(cell.geometry.panel).size(), ratio),
        [grid = grid_area_, columns = session_.ColumnCount(), rows = session_.RowCount(), relaid = relaid_,
         ratio](QSize natural) {
          const CellGeometry fitted =
              FittedCell(grid, columns, rows, relaid, Size{natural.width(), natural.height()});
          return fitted.picture ? DevicePixels(ToQSize(*fitted.picture), ratio) : QSize();
        },
        priority);
    return;
  }
  if (Failed(index) || !cell.geometry.picture) return;
  // Decoded for the screen pixels the picture covers: on a screen of a higher density it is drawn one
  // picture pixel to one screen pixel.
  const QSize target = DevicePixels(ToQSize(*cell.geometry.picture), devicePixelRatioF());
  if (target.isEmpty()) return;
  if (!cell.thumbnail.isNull() && !DecodeClient::NeedsRedecode(cell.thumbnail.size(), target)) {
    // Marks the picture as recently used, so that the service drops pictures far away first.
    decoder_->Cached(index, PathOf(index));
    return;
  }
  decoder_->Request(index, PathOf(index), target, priority);
}

bool ThumbnailSheet::PictureInView(int index) const {
  const CellGeometry& geometry = cells_.at(static_cast<size_t>(index)).geometry;
  Rect area = geometry.panel;
  if (geometry.picture) {
    area = Rect{area.left + geometry.picture->left, area.top + geometry.picture->top, geometry.picture->width,
                geometry.picture->height};
  }
  return area.Bottom() > view_top_ && area.top < view_top_ + view_height_;
}

bool ThumbnailSheet::Decoding() const { return !decoder_->Idle(); }

bool ThumbnailSheet::Near(int index) const {
  if (view_height_ <= 0) return false;
  const Rect& panel = cells_.at(static_cast<size_t>(index)).geometry.panel;
  return panel.Bottom() > view_top_ - view_height_ && panel.top < view_top_ + 2 * view_height_;
}

void ThumbnailSheet::RequestVisible() {
  // A row whose panels only peek in at the bottom edge shows none of its pictures yet: the rows
  // whose pictures show go first.
  int first = -1;
  int last = -2;
  int near_first = -1;
  int near_last = -2;
  if (view_height_ > 0) {
    // The cells within a page of the view (see Near); those whose pictures show are among them.
    const auto [begin, end] = CellsBetween(view_top_ - view_height_, view_top_ + 2 * view_height_);
    if (begin < end) {
      near_first = begin;
      near_last = end - 1;
    }
    for (int i = begin; i < end; ++i) {
      if (PictureInView(i)) {
        if (first < 0) first = i;
        last = i;
      }
    }
  }
  decoder_->SetVisible(first, last);
  // Cells are in album order down the sheet, so those near the view are one run of indexes. What was
  // asked for the cells further away (before a scroll or a relayout) is of no use now.
  decoder_->CancelOutside(near_first, near_last);
  for (int i = near_first; i >= 0 && i <= near_last; ++i) {
    const int distance = first < 0 ? i : (i < first ? first - i : std::max(0, i - last));
    RequestCell(i, -distance);
  }
  UpdateMovies();
}

void ThumbnailSheet::UpdateMovies() {
  const int view_bottom = view_top_ + view_height_;
  // The cells whose panels touch the view, edges included.
  const auto [begin, end] =
      isVisible() ? CellsBetween(view_top_ - 1, view_bottom + 1) : std::pair<int, int>{0, 0};
  for (int i = 0; i < CellCount(); ++i) {
    if (i < begin || i >= end) StopMovie(cells_[static_cast<size_t>(i)]);
  }
  for (int i = begin; i < end; ++i) {
    ThumbnailCell& cell = cells_[static_cast<size_t>(i)];
    const SessionPicture* picture = session_.PictureAt(i);
    // A still GIF or WebP is decoded once like any picture; only an animation (as the file's facts
    // say, whatever its format) needs a player.
    const bool animated = picture && picture->facts && picture->facts->animated;
    if (!animated || cell.status == CellStatus::kUnknown || Failed(i) || !cell.geometry.picture) {
      StopMovie(cell);
      continue;
    }
    // Frames are scaled to the picture rectangle as they are read, not kept at their full size.
    const QSize size = DevicePixels(ToQSize(*cell.geometry.picture), devicePixelRatioF());
    if (cell.movie) {
      if (cell.movie->scaledSize() != size) cell.movie->setScaledSize(size);
      continue;
    }
    if (cell.animation.isNull()) {
      // Read off this thread; the player starts when the file's bytes arrive (OnAnimationRead).
      if (!reading_.contains(cell.key)) {
        reading_.insert(cell.key);
        animations_->Read(cell.key, picture->path);
      }
      continue;
    }
    std::unique_ptr<QMovie> played = AnimationOf(cell.animation, size);
    if (!played) {
      // Changed since its facts were read into bytes that do not play: the fallback stands for it.
      MarkFailed(i);
      update(PanelRect(i));
      continue;
    }
    QMovie* movie = played.release();
    movie->setParent(this);
    cell.movie = movie;
    const int key = cell.key;
    connect(movie, &QMovie::frameChanged, this, [this, key] {
      const int index = IndexOfKey(key);
      if (index >= 0) update(PanelRect(index));
    });
    movie->start();
  }
}

void ThumbnailSheet::OnAnimationRead(int key, const QString& path, const QByteArray& bytes) {
  reading_.remove(key);
  const int index = IndexOfKey(key);
  if (index < 0 || PathOf(index) != path) return;
  if (Failed(index)) return;
  if (bytes.isEmpty()) {
    // Gone or changed since its facts were read: the fallback stands for it.
    MarkFailed(index);
    update(PanelRect(index));
    return;
  }
  cells_[static_cast<size_t>(index)].animation = bytes;
  UpdateMovies();
}

void ThumbnailSheet::StopMovie(ThumbnailCell& cell) {
  // The file's bytes go with the player: a cell out of view holds no more than its thumbnail.
  cell.animation = QByteArray();
  if (!cell.movie) return;
  cell.movie->stop();
  cell.movie->deleteLater();
  cell.movie = nullptr;
}

void ThumbnailSheet::OnThumbnail(int index, const QImage& image, QSize, bool failed) {
  if (index < 0 || index >= CellCount()) return;
  if (failed) {
    MarkFailed(index);
  } else {
    ThumbnailCell& cell = cells_[static_cast<size_t>(index)];
    cell.thumbnail = image;
    cell.status = NextStatus(cell.status, CellEvent::kThumbnail);
  }
  update(PanelRect(index));
}

void ThumbnailSheet::OnDropped(int index, const QString& path) {
  if (index < 0 || index >= CellCount()) return;
  ThumbnailCell& cell = cells_[static_cast<size_t>(index)];
  if (PathOf(index) != path || cell.thumbnail.isNull()) return;
  // Never a cell in view (the service keeps those); the cell is asked for again when it comes near.
  cell.thumbnail = QImage();
  cell.status = NextStatus(cell.status, CellEvent::kDropped);
  update(PanelRect(index));
}

void ThumbnailSheet::MarkFailed(int index) {
  if (Failed(index)) return;
  ThumbnailCell& cell = cells_[static_cast<size_t>(index)];
  cell.thumbnail = QImage();
  StopMovie(cell);
  session_.SetPictureFailed(index, FallbackPicture(MayAnimate(index)).size());
  // Refit the picture to the fallback's proportions by the rule the cell is laid out with now.
  Refit(index);
}

QImage ThumbnailSheet::CellImage(int index) const {
  const ThumbnailCell& cell = cells_.at(static_cast<size_t>(index));
  // Laid out by the plain fallback's size, drawn from its twin on a screen of a higher density.
  if (Failed(index)) return FallbackPicture(MayAnimate(index), devicePixelRatioF() > 1);
  if (cell.movie) return cell.movie->currentImage();
  return cell.thumbnail;
}

void ThumbnailSheet::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  const QRect area = event->rect();
  if (tile_.isNull()) {
    painter.fillRect(area, palette().window());
  } else {
    // A background made for a screen of a higher density tiles by its size in the window's units.
    const QSize tile = tile_.deviceIndependentSize().toSize();
    painter.drawTiledPixmap(area, tile_, QPoint(area.x() % tile.width(), area.y() % tile.height()));
  }
  const auto [begin, end] = CellsBetween(area.top(), area.top() + area.height());
  for (int i = begin; i < end; ++i) {
    if (PanelRect(i).intersects(area)) PaintCell(painter, i);
  }
}

void ThumbnailSheet::PaintCell(QPainter& painter, int index) {
  const ThumbnailCell& cell = cells_[static_cast<size_t>(index)];
  const QRect panel = PanelRect(index);
  const bool selected = index == SelectedCell();
  painter.save();
  painter.setClipRect(panel);
  painter.translate(panel.topLeft());
  const QRect local(0, 0, panel.width(), panel.height());
  if (!look_.transparent_panels && !panel_tile_.isNull()) painter.drawTiledPixmap(local, panel_tile_);
  DrawBox(painter, local, !selected);
  if (cell.geometry.frame) DrawBox(painter, ToQRect(*cell.geometry.frame), false);
  if (cell.geometry.picture) {
    const QImage image = CellImage(index);
    if (!image.isNull()) {
      const QRect target = ToQRect(*cell.geometry.picture);
      // A picture decoded for the screen's pixels is drawn one to one: smoothing it again would only
      // blur it at a fractional scale.
      painter.setRenderHint(QPainter::SmoothPixmapTransform,
                            image.size() != DevicePixels(target.size(), devicePixelRatioF()));
      painter.drawImage(target, image);
    }
  }
  const QColor label_background = selected ? kSelectedLabel : QColor(Qt::white);
  const QColor label_text = selected ? kSelectedText : QColor(Qt::black);
  auto draw_label = [&](const Rect& r, const QString& text, Qt::Alignment alignment) {
    const QRect box = ToQRect(r);
    painter.fillRect(box, label_background);
    DrawBox(painter, box, false);
    painter.setPen(label_text);
    painter.drawText(box.adjusted(2, 0, -2, 0), alignment | Qt::AlignVCenter,
                     painter.fontMetrics().elidedText(text, Qt::ElideRight, std::max(box.width() - 4, 0)));
  };
  if (look_.show_names) {
    draw_label(cell.geometry.name_label, NameOf(PathOf(index)), Qt::AlignLeft);
  }
  if (look_.show_numbers) {
    Rect label = cell.geometry.number_label;
    const SessionPicture* picture = session_.PictureAt(index);
    if (picture != nullptr && picture->AlbumKey != 0) {
      // With the album's name the label takes the width of the name's.
      label.left = cell.geometry.name_label.left;
      label.width = cell.geometry.name_label.width;
    }
    draw_label(label, NumberText(index), Qt::AlignHCenter);
  }
  if (selected && hasFocus()) {
    // Where the keyboard is: a frame in the selection's colour inside the panel's edge.
    painter.setPen(QPen(kSelectedLabel, 2, Qt::DashLine));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(local.adjusted(2, 2, -2, -2));
  }
  painter.restore();
}

void ThumbnailSheet::mousePressEvent(QMouseEvent* event) {
  pressed_ = CellAt(event->position().toPoint());
  if (pressed_ >= 0) emit CellPressed(pressed_, event->button());
}

void ThumbnailSheet::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const int cell = CellAt(event->position().toPoint());
  if (cell != pressed_) return;
  if (cell >= 0) {
    emit CellClicked(cell);
  } else {
    emit SheetClicked();
  }
}

void ThumbnailSheet::mouseDoubleClickEvent(QMouseEvent* event) {
  // The double click's own release is no second click: the first one has selected already.
  pressed_ = kNoPress;
  const int cell = CellAt(event->position().toPoint());
  if (cell >= 0 && event->button() == Qt::LeftButton) emit CellDoubleClicked(cell);
}

void ThumbnailSheet::mouseMoveEvent(QMouseEvent* event) {
  const int cell = CellAt(event->position().toPoint());
  if (cell >= 0) {
    emit CellMouseMove(cell);
  } else {
    emit SheetMouseMove();
  }
}

void ThumbnailSheet::contextMenuEvent(QContextMenuEvent* event) {
  // The keyboard's menu is opened by keyPressEvent, at the selected cell.
  if (event->reason() == QContextMenuEvent::Keyboard) return;
  const int cell = CellAt(event->pos());
  if (cell >= 0) emit CellContextMenu(cell, event->globalPos());
}

void ThumbnailSheet::keyPressEvent(QKeyEvent* event) {
  static constexpr std::pair<int, SheetKey> kMoves[] = {
      {Qt::Key_Left, SheetKey::kLeft},     {Qt::Key_Right, SheetKey::kRight},
      {Qt::Key_Up, SheetKey::kUp},         {Qt::Key_Down, SheetKey::kDown},
      {Qt::Key_Home, SheetKey::kHome},     {Qt::Key_End, SheetKey::kEnd},
      {Qt::Key_PageUp, SheetKey::kPageUp}, {Qt::Key_PageDown, SheetKey::kPageDown},
  };
  const int selected = session_.SelectedIndex();
  const int key = event->key();
  for (const auto& [move_key, move] : kMoves) {
    if (key != move_key) continue;
    const int cell = CellAfterKey(move, selected, CellCount(), session_.ColumnCount(), session_.RowCount());
    if (cell >= 0) emit CellKeyed(cell);
    return;
  }
  const bool has_cell = selected >= 0 && selected < CellCount();
  if ((key == Qt::Key_Return || key == Qt::Key_Enter) && has_cell) {
    emit CellDoubleClicked(selected);
  } else if ((key == Qt::Key_Menu || (key == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier)) &&
             has_cell) {
    emit CellContextMenu(selected, mapToGlobal(PanelRect(selected).center()));
  } else if (key == Qt::Key_Delete && has_cell) {
    emit RemoveKeyed();
  } else {
    QWidget::keyPressEvent(event);
  }
}

void ThumbnailSheet::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  const int selected = SelectedCell();
  if (selected >= 0 && selected < CellCount()) update(PanelRect(selected));
}

void ThumbnailSheet::focusOutEvent(QFocusEvent* event) {
  QWidget::focusOutEvent(event);
  const int selected = SelectedCell();
  if (selected >= 0 && selected < CellCount()) update(PanelRect(selected));
}

bool ThumbnailSheet::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const int cell = CellAt(help->pos());
    const QString hint = cell >= 0 ? HintOf(cell) : QString();
    if (!hint.isEmpty()) {
      QToolTip::showText(help->globalPos(), QString(hint).replace('\r', '\n'), this, PanelRect(cell));
    } else {
      QToolTip::hideText();
      event->ignore();
    }
    return true;
  }
  return QWidget::event(event);
}

}  // namespace kadrion
