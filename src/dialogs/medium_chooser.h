#pragma once

#include <QStringList>

#include "widgets/themed_dialog.h"

class QListWidget;
class QPushButton;

namespace kadrion {

struct WindowTheme;

// "Диск А" when several removable media are in: a small list of where each is mounted, to pick the
// one the picture goes to. OK takes the medium under the cursor; a double click takes it at once.
class MediumChooser : public ThemedDialog {
  Q_OBJECT

 public:
  MediumChooser(const QStringList& media, const WindowTheme& theme, QWidget* parent = nullptr);

  // The medium picked; empty when none is.
  QString Medium() const;
  QListWidget* List() const { return list_; }
  QPushButton* OkButton() const { return ok_; }

 private:
  QListWidget* list_ = nullptr;
  QPushButton* ok_ = nullptr;
};

}  // namespace kadrion
