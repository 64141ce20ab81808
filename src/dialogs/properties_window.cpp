/*
 * Builds the properties window from a PictureFacts. It has a picture label at the top left, three
 * selectable bold labels with the path, the dimensions and the byte size, and an OK button that
 * closes it. The picture is set either in the constructor or later through SetPicture or
 * SetAnimation, and both draw into the same label. SetAnimation depends on shown_, which is filled
 * in before either of them can run.
 */
#include "dialogs/properties_window.h"

#include <QLabel>
#include <QMovie>
#include <QPushButton>

#include "dialogs/picture_properties.h"
#include "picture/animation_reader.h"
#include "widgets/window_theme.h"

namespace kadrion {

PropertiesWindow::PropertiesWindow(const PictureFacts& facts, const WindowTheme& theme, QWidget* parent)
    : ThemedDialog(theme.caption_fill, parent) {
  setObjectName(QStringLiteral("TForm9"));
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowFlag(Qt::WindowStaysOnTopHint);
  setWindowTitle(facts.name);
  setAccessibleName(QStringLiteral("Свойства"));
  setFixedSize(325, 172);

  const QSize shown = PropertiesPictureSize(facts.natural_size);
  // Kept for SetAnimation, which may run later, once the GIF's bytes are read, and must be set
  // before the call below, which already uses it.
  shown_ = shown;
  picture_ = new QLabel(this);
  picture_->setObjectName(facts.animated ? QStringLiteral("Animate1") : QStringLiteral("Image1"));
  picture_->setAccessibleName(QStringLiteral("Картинка"));
  picture_->setGeometry(8, 8, shown.width(), shown.height());
  // The pixmap or movie is stretched to the label's geometry. For a 300 x 200 picture the label is
  // 100 x 67, since 66.67 rounds to 67.
  picture_->setScaledContents(true);
  if (facts.animated) {
    SetAnimation(facts.animation);
  } else {
    SetPicture(facts.picture);
  }

  path_label_ = MakeBoldLabel(this, PropertiesPathText(facts.path), 128, 16, theme.inverse_colour);
  path_label_->setObjectName(QStringLiteral("Label3"));
  // The path is broken for the eye only; a screen reader says it whole.
  path_label_->setAccessibleName(facts.path);
  path_label_->setAccessibleDescription(QStringLiteral("Путь"));
  dimensions_label_ =
      MakeBoldLabel(this, PropertiesDimensionsText(facts.natural_size), 128, 56, theme.inverse_colour);
  dimensions_label_->setObjectName(QStringLiteral("Label1"));
  size_label_ = MakeBoldLabel(this, PropertiesSizeText(facts.bytes), 128, 88, theme.inverse_colour);
  size_label_->setObjectName(QStringLiteral("Label2"));
  for (QLabel* label : {path_label_, dimensions_label_, size_label_}) {
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The path label already holds the whole unbroken path as its accessible name; the other two
    // are read out as their shown text.
    if (label != path_label_) label->setAccessibleName(label->text());
  }

  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setObjectName(QStringLiteral("BitBtn1"));
  ok->setAccessibleName(QStringLiteral("OK"));
  ok->setGeometry(129, 128, 75, 25);
  ok->setDefault(true);
  // With WA_DeleteOnClose set, closing deletes the window, so the label pointers handed out by the
  // getters are dead afterwards.
  connect(ok, &QPushButton::clicked, this, &QDialog::close);
}

void PropertiesWindow::SetAnimation(const QByteArray& bytes) {
  std::unique_ptr<QMovie> played = AnimationOf(bytes, shown_);
  // Bytes that give no movie leave the label as it was.
  if (!played) return;
  QMovie* movie = played.release();
  // The unique_ptr gives up ownership and the label becomes the movie's parent, so Qt deletes the
  // movie with the label.
  movie->setParent(picture_);
  picture_->setMovie(movie);
  movie->start();
}

void PropertiesWindow::SetPicture(const QImage& picture) {
  // A null image leaves whatever the label already shows in place.
  if (!picture.isNull()) picture_->setPixmap(QPixmap::fromImage(picture));
}

}  // namespace kadrion
