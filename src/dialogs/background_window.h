#pragma once

#include <QDialog>
#include <QImage>

class QLabel;

namespace kadrion {

// "Текущий фон" (TForm15): the album's background picture from the top-left corner, in a window as
// wide as the design and as high as the picture scaled to that width; a picture wider than the window
// is shown scaled to its width, as the main window lays a background wider than its sheet, so that
// the whole background is seen rather than its corner. With no picture, the design size and "Фон не
// выбран". A click anywhere ends it.
class BackgroundWindow : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kClientWidth = 542;
  static constexpr int kClientHeight = 364;

  // `picture`: the background of `natural` size, already at ShownSize; null: no background.
  explicit BackgroundWindow(const QImage& picture, QSize natural = {}, QWidget* parent = nullptr);

  // The client height for a picture of `natural` size: nearest(ph * 542 / pw).
  static int HeightFor(QSize natural);
  // The size the window shows a picture of `natural` size at: scaled to the window's width when
  // wider, otherwise its own.
  static QSize ShownSize(QSize natural);

  QLabel* NoBackgroundLabel() const { return label_; }
  QLabel* PictureControl() const { return picture_; }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QLabel* label_ = nullptr;
  QLabel* picture_ = nullptr;
};

}  // namespace kadrion
