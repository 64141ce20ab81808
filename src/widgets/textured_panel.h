#pragma once

#include <QImage>
#include <QPixmap>
#include <QWidget>

namespace kadrion {

// A panel filled with a tiled picture (the toolbar, the caption panel, the cell sheet and
// the start page all are).
class TexturedPanel : public QWidget {
  Q_OBJECT

 public:
  explicit TexturedPanel(QWidget* parent = nullptr);

  void SetFill(const QImage& fill);
  const QImage& Fill() const { return fill_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage fill_;
  QPixmap tile_;
};

// The "Альбом: " plate: a horizontal gradient between two colours behind its text.
class GradientLabel : public QWidget {
  Q_OBJECT

 public:
  GradientLabel(const QString& text, QWidget* parent = nullptr);

  void SetColours(const QColor& start, const QColor& end);
  QColor StartColour() const { return start_; }
  QColor EndColour() const { return end_; }
  QString Text() const { return text_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString text_;
  QColor start_;
  QColor end_;
};

}  // namespace kadrion
