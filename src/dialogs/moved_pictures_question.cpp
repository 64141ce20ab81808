#include "dialogs/moved_pictures_question.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "widgets/window_theme.h"

namespace kadrion {

QString MovedPicturesQuestionText(int found, int missing) {
  return QStringLiteral("Найдено %1 из %2. Исправить пути?").arg(found).arg(missing);
}

MovedPicturesQuestion::MovedPicturesQuestion(int found, int missing, int other_albums,
                                             const WindowTheme& theme, QWidget* parent)
    : ThemedDialog(theme.caption_fill, parent) {
  setObjectName(QStringLiteral("MovedPicturesQuestion"));
  setWindowTitle(QStringLiteral("Перемещённые картинки"));
  setAccessibleName(windowTitle());
  auto* text = new QLabel(MovedPicturesQuestionText(found, missing), this);
  text->setObjectName(QStringLiteral("QuestionLabel"));
  text->setAccessibleName(text->text());
  other_albums_ = new QCheckBox(QStringLiteral("И в других альбомах (%1 картинок)").arg(other_albums), this);
  other_albums_->setObjectName(QStringLiteral("OtherAlbumsBox"));
  other_albums_->setAccessibleName(other_albums_->text());
  yes_ = new QPushButton(QStringLiteral("Да"), this);
  yes_->setObjectName(QStringLiteral("YesButton"));
  yes_->setAccessibleName(yes_->text());
  yes_->setDefault(true);
  no_ = new QPushButton(QStringLiteral("Нет"), this);
  no_->setObjectName(QStringLiteral("NoButton"));
  no_->setAccessibleName(no_->text());
  for (QWidget* widget : {static_cast<QWidget*>(text), static_cast<QWidget*>(other_albums_)})
    SetColour(widget, QPalette::WindowText, theme.inverse_colour);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(yes_);
  buttons->addWidget(no_);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(16, 16, 16, 12);
  layout->setSpacing(12);
  layout->addWidget(text);
  layout->addWidget(other_albums_);
  layout->addLayout(buttons);
  connect(yes_, &QPushButton::clicked, this, &QDialog::accept);
  connect(no_, &QPushButton::clicked, this, &QDialog::reject);
}

bool MovedPicturesQuestion::OtherAlbums() const { return other_albums_->isChecked(); }

}  // namespace kadrion
