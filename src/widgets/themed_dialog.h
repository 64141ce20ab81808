#pragma once

#include <QColor>
#include <QDialog>
#include <QImage>
#include <QPalette>

class QLabel;
class QScreen;

namespace kadrion {

// A dialog that wears a texture of the theme: tiled over its whole client area.
class ThemedDialog : public QDialog {
  Q_OBJECT

 public:
  explicit ThemedDialog(const QImage& texture, QWidget* parent = nullptr);

  const QImage& Texture() const { return texture_; }
  void SetTexture(const QImage& texture);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage texture_;
};

// `widget` paints `role` in `colour`; an invalid colour (no theme yet) leaves the palette alone.
void SetColour(QWidget* widget, QPalette::ColorRole role, const QColor& colour);

// A bold label of the small windows at (left, top), in `colour`.
QLabel* MakeBoldLabel(QWidget* parent, const QString& text, int left, int top, const QColor& colour);

// Moves `window` to the centre of the work area of the screen `anchor` is on, shrunk to fit it
// where the window's layout lets it shrink.
void CentreOnScreen(QWidget& window, const QWidget& anchor);
// The same on `screen`.
void FitIntoWorkArea(QWidget& window, const QScreen& screen);

}  // namespace kadrion
