#pragma once

#include <QFrame>

#include "mainwindow/grid_geometry.h"

class QScrollBar;

namespace kadrion {

class ThumbnailSheet;

// The grid area (Bevel2) with the painted cell sheet (Panel2) inside it and the scroll bar
// (ScrollBar1) beside it, which moves the sheet.
class SheetArea : public QFrame {
  Q_OBJECT

 public:
  static constexpr int kWheelStep = 40;  // pixels a wheel notch scrolls

  // The scroll bar is the window's child, beside the grid area.
  SheetArea(const QString& fallback_folder, QWidget* window);

  ThumbnailSheet* Sheet() const { return sheet_; }
  QScrollBar* ScrollBar() const { return scroll_bar_; }

  // Puts the grid area, the sheet's width and the scroll bar where the window's layout says.
  void Place(const WindowLayout& layout);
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
