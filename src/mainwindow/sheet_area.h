#pragma once

#include <QFrame>
#include <QImage>
#include <optional>
#include <string>
#include <vector>

#include "mainwindow/grid_geometry.h"

class QScrollBar;

namespace kadrion {

class DecodeService;
class ThumbnailSheet;
struct SessionPicture;

// The grid area (Bevel2) with the painted cell sheet (Panel2) inside it and the scroll bar
// (ScrollBar1) beside it, which moves the sheet.
class SheetArea : public QFrame {
  Q_OBJECT

 public:
  static constexpr int kWheelStep = 40;  // pixels a wheel notch scrolls

  // The scroll bar is the window's child, beside the grid area.
  SheetArea(DecodeService& decoder, const QString& fallback_folder, QWidget* window);

  ThumbnailSheet* Sheet() const { return sheet_; }
  QScrollBar* ScrollBar() const { return scroll_bar_; }

  // Puts the grid area, the sheet's width and the scroll bar where the window's layout says.
  void Place(const WindowLayout& layout);
  // Appends a cell for each picture, continuing the grid after the cells already there, then
  // fits the sheet to them.
  void AppendCells(const std::vector<SessionPicture>& pictures, int column_count, int row_count);
  // What laying an album's background gave.
  struct BackgroundLoad {
    // Whether the album has a background (AlbumHasBackground): none when a file of a kind
    // backgrounds are not taken from leaves it as it was.
    std::optional<bool> has_background;
    QString problem;  // why the background file could not be shown, in a sentence; empty when it was
  };
  // Fills the sheet with the album's background picture (`file`), or with `plain` when the album
  // has none or its picture cannot be decoded. The picture as decoded goes to `background`.
  BackgroundLoad LoadBackground(const std::string& file, const QImage& plain, QImage& background);
  // Lays the cells out for the grid area and the counts, then fits the sheet to them.
  void LayoutCells(int column_count, int row_count);
  // The sheet as tall as its cells plus the bottom margin, at least the grid area.
  void FitSheetToCells();
  void ScrollTo(int position);
  // One wheel turn of `delta` eighths of a degree, wherever the pointer is in the window.
  void Wheel(int delta);

 signals:
  // The mouse was released on the scroll bar.
  void ScrollBarReleased();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void SetSheetHeight(int height);

  ThumbnailSheet* sheet_ = nullptr;
  QScrollBar* scroll_bar_ = nullptr;
};

}  // namespace kadrion
