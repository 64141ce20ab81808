#pragma once

#include "widgets/themed_dialog.h"

class QLineEdit;
class QPushButton;

namespace kadrion {

class UserDialogs;
struct WindowTheme;

// "Переименовать альбом" (TForm5): one edit for the new name; OK is enabled exactly while the
// edit holds a character, and closes the dialog only for a name the database can hold.
class RenameDialog : public ThemedDialog {
  Q_OBJECT

 public:
  RenameDialog(UserDialogs& dialogs, const WindowTheme& theme, QWidget* parent = nullptr);

  // The name as typed, on one line: pasted line breaks and tabs become spaces.
  QString AlbumName() const;
  QLineEdit* NameEdit() const { return name_edit_; }
  QPushButton* OkButton() const { return ok_; }

 private:
  void AcceptStorableName();

  UserDialogs& dialogs_;
  QLineEdit* name_edit_ = nullptr;
  QPushButton* ok_ = nullptr;
};

}  // namespace kadrion
