#pragma once

#include <QByteArray>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "mainwindow/cell_status.h"
#include "mainwindow/grid_geometry.h"

class QMovie;

namespace kadrion {

class AlbumSession;
class AnimationReader;
class DecodeClient;
class DecodeService;
class FallbackPictures;
struct FileFacts;
struct IdFacts;

// What the sheet needs to know to draw its cells.
struct SheetLook {
  bool show_numbers = true;
  bool show_names = true;
  bool transparent_panels = false;
  QImage panel_fill;  // the caption panel's current texture
};

// One thumbnail cell: how the sheet shows the picture of the open album at the same index of
// AlbumSession's list, which holds its path, number and what is known of its file.
struct ThumbnailCell {
  CellStatus status = CellStatus::kUnknown;
  // The cell's own id for the facts asked for it: it stays while the cell moves up a place.
  int key = 0;
  CellGeometry geometry;
  // Decoded at the picture rectangle's size, when it has arrived and while the decode service keeps
  // it (the sheet lets go when the service drops it, so that the thumbnails stay within its budget).
  QImage thumbnail;
  // An animated GIF's file, read off the interface thread while the cell is in view, and its player.
  QByteArray animation;
  QMovie* movie = nullptr;
};

// The cell sheet: one painted widget holding every cell of the open album, tiled with its fill
// picture. Only the cells in view are painted; they and a page above and below them are decoded.
// Mouse events, hints and the context menu go to the cell under the pointer. Cell i shows picture i
// of the session's list: the sheet keeps only how each is shown. Every cell starts unknown (its
// panel, frame and labels show at once) and is filled as the decode service's facts job tells what
// its file is; the sheet writes those facts into the session, and a picture whose file is missing
// leaves the session's list (the album shows no cell for it). Nothing here touches a picture's file
// on the interface thread.
class ThumbnailSheet : public QWidget {
  Q_OBJECT

 public:
  // The pictures are decoded by `decoder`, which also gives the fallback picture for a file that
  // cannot be shown; it may die first: the sheet then decodes nothing.
  ThumbnailSheet(DecodeService& decoder, AlbumSession& session, QWidget* parent = nullptr);
  ~ThumbnailSheet() override;

  void SetFill(const QImage& fill);
  const QImage& Fill() const { return fill_; }

  void SetLook(const SheetLook& look);
  const SheetLook& Look() const { return look_; }

  // Appends the cell of the session's next picture at 1-based (column, row) with the
  // first-placement rule, for a grid area of `grid_area` size and the session's counts. Its file's facts
  // are asked for in batches off this thread (FlushFacts); the cell gets its picture's rectangle when
  // they arrive.
  void BuildCell(int column, int row, Size grid_area);
  // Moves and resizes every cell for the grid area; returns the layout's sheet height and scroll range.
  CellLayout LayoutCells(Size grid_area);
  // Asks for the facts of the cells built since the last call (at the end of an append).
  void FlushFacts();
  // Removes every cell; the decoded pictures kept for them are let go.
  void ClearCells();
  // Closes the gap the cell at `index` leaves when its picture has left the session's list: each
  // later cell shows the next one's picture, fitted as a new cell is, the number labels stay and
  // the last cell goes. Follows the session's PictureRemoved.
  void RemoveCell(int index);

  int CellCount() const { return static_cast<int>(cells_.size()); }
  const ThumbnailCell& Cell(int index) const { return cells_.at(static_cast<size_t>(index)); }
  // The file cell `index` shows.
  QString PathOf(int index) const;
  // Whether cell `index` shows a picture of a format that may animate, by the table of formats and the
  // rule in effect (a GIF; a WebP too with all formats on): one that fails shows the animated fallback.
  bool MayAnimate(int index) const;
  // Whether the session found the file of cell `index` cannot be shown: the fallback picture stands in.
  bool Failed(int index) const;
  // The hint of cell `index`: its file's name, bytes and the size shown, three lines separated by
  // '\r'; empty while its file's facts have not arrived.
  QString HintOf(int index) const;
  // The file of an animated GIF cell while it plays (empty otherwise), for a window that shows the
  // same animation without reading the file again.
  QByteArray CellAnimation(int index) const;
  // What the cell's number label says: its place on the sheet, or on search results the album the
  // picture belongs to and its number there.
  QString NumberText(int index) const;
  // The cell under a point of the sheet, or -1.
  int CellAt(QPoint point) const;
  // Bottom edge of the last cell, none without cells.
  std::optional<int> LastCellBottom() const;

  // The session's selected cell, which the sheet shows.
  int SelectedCell() const;

  // The part of the sheet the grid area shows; cells whose pictures show there are decoded first,
  // then those within a page of it. Work for cells further away is cancelled.
  void SetViewport(int top, int height);
  // Whether the cell's picture (its panel, for a cell without one) reaches into the viewport.
  bool PictureInView(int index) const;
  // True while pictures asked for are still being decoded.
  bool Decoding() const;

  // The image a cell shows now: its thumbnail, a GIF's current frame, or the fallback picture.
  QImage CellImage(int index) const;

  // The fallback picture for a failed cell of either kind; `twice`: its twin of twice the pixels, for a
  // screen of a higher density (the plain one when there is no twin).
  QImage FallbackPicture(bool animated, bool twice = false) const;

 signals:
  void CellClicked(int cell);
  void CellDoubleClicked(int cell);
  void CellPressed(int cell, Qt::MouseButton button);
  void CellMouseMove(int cell);
  void SheetClicked();
  void SheetMouseMove();
  void CellContextMenu(int cell, QPoint global_position);
  // A key moved the selection: `cell` is to be selected and shown.
  void CellKeyed(int cell);
  // Delete on the selected cell: its picture is to leave the album (after the question).
  void RemoveKeyed();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  // The keyboard: the arrows, Home, End, PageUp and PageDown move the selection, Enter opens the
  // viewer, the menu key or Shift+F10 the picture menu and Delete removes the picture.
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  bool event(QEvent* event) override;

 public:
  // Facts are read this many files to a job: small enough that the first screen's cells fill while
  // later files are still being read, large enough that a big album costs few jobs.
  static constexpr int kFactsBatch = 16;

 private:
  void OnFacts(const QList<IdFacts>& pictures);
  void ApplyFacts(int index, const FileFacts& facts);
  // The cell asked facts under `key`, or -1 when it is gone.
  int IndexOfKey(int key) const;
  // The natural size of the picture cell `index` shows, none while unknown.
  std::optional<Size> NaturalOf(int index) const;
  void OnAnimationRead(int key, const QString& path, const QByteArray& bytes);
  void QueueFacts(int index);
  // The cells whose panels reach into the sheet's rows from `top` up to `bottom` (exclusive): the
  // first and one past the last.
  std::pair<int, int> CellsBetween(int top, int bottom) const;
  void OnThumbnail(int cell, const QImage& image, QSize natural_size, bool failed);
  void OnDropped(int cell, const QString& path);
  // Whether the cell's panel lies within a page of the viewport: its picture is decoded.
  bool Near(int index) const;
  // Asks for the pictures of the cells in view first, then those near them; cancels the rest.
  void RequestVisible();
  void RequestCell(int index, int priority);
  void UpdateMovies();
  void StopMovie(ThumbnailCell& cell);
  void MarkFailed(int index);
  // The fallback pictures were read: failed cells take their size again.
  void RefitFailed();
  // Puts the cell's picture and frame where the layout rule in force puts them for its size.
  void Refit(int index);
  QRect PanelRect(int index) const;
  void PaintCell(QPainter& painter, int index);

  AlbumSession& session_;
  QPointer<FallbackPictures> fallbacks_;  // the decoder's
  QImage fill_;
  QPixmap tile_;
  QPixmap panel_tile_;
  SheetLook look_;
  std::vector<ThumbnailCell> cells_;
  std::unique_ptr<DecodeClient> decoder_;  // thumbnails, by cell index
  std::unique_ptr<DecodeClient> facts_;    // facts, by cell key: a cell moving up keeps what it asked
  AnimationReader* animations_ = nullptr;  // animated GIFs' files, by cell key
  QList<QPair<int, QString>> unasked_;     // cells whose facts are still to be asked for
  QSet<int> reading_;                      // keys of the cells whose animation is being read
  int next_key_ = 0;
  int view_top_ = 0;
  int view_height_ = 0;
  // The cell a press went down on (-1: the sheet outside every cell); kNoPress when no release
  // may count as a click.
  static constexpr int kNoPress = -2;
  int pressed_ = -1;
  // Cells are laid out by the first-placement rule until the next relayout.
  bool relaid_ = false;
  Size grid_area_;
};

}  // namespace kadrion
