#pragma once

#include "widgets/themed_dialog.h"

class QCheckBox;
class QPushButton;

namespace kadrion {

struct WindowTheme;

// "Найдено N из M. Исправить пути?" with the tick "И в других альбомах (K картинок)": asked when
// moved pictures were found and other albums have missing pictures under the same folders.
// Accepted means "Да".
class MovedPicturesQuestion : public ThemedDialog {
  Q_OBJECT

 public:
  MovedPicturesQuestion(int found, int missing, int other_albums, const WindowTheme& theme,
                        QWidget* parent = nullptr);

  QCheckBox* OtherAlbumsBox() const { return other_albums_; }
  bool OtherAlbums() const;
  QPushButton* YesButton() const { return yes_; }
  QPushButton* NoButton() const { return no_; }

 private:
  QCheckBox* other_albums_ = nullptr;
  QPushButton* yes_ = nullptr;
  QPushButton* no_ = nullptr;
};

// The question's text.
QString MovedPicturesQuestionText(int found, int missing);

}  // namespace kadrion
