#pragma once

#include "widgets/themed_dialog.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kadrion {

class UserDialogs;
struct WindowTheme;

// "Добавить новый альбом": a name, a folder (typed, chosen or dropped) and whether sub-folders
// count. OK is enabled while both edits hold text.
class AddAlbumDialog : public ThemedDialog {
  Q_OBJECT

 public:
  AddAlbumDialog(UserDialogs& dialogs, const WindowTheme& theme, QWidget* parent = nullptr);

  // The name as typed, on one line: pasted line breaks and tabs become spaces.
  QString AlbumName() const;
  QString Folder() const;
  bool IncludeSubfolders() const;

  QLineEdit* NameEdit() const { return name_edit_; }
  QLineEdit* FolderEdit() const { return folder_edit_; }
  QCheckBox* SubfoldersBox() const { return subfolders_; }
  QPushButton* OkButton() const { return ok_; }

  // The first dropped path: a folder, or the folder of a file; names the album when unnamed. The
  // path is looked at off this thread (it may lie on a slow disk): the folder is filled in when that
  // answers, and stays as it was for a path that is not there.
  void TakeDroppedPath(const QString& path);
  // True while a dropped path is being looked at.
  bool CheckingPath() const { return checking_ > 0; }
  // The folder chooser's "Выбрать".
  void ChooseFolder();

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // OK: closes the dialog only for a name the database can hold.
  void AcceptStorableName();
  void UpdateOk();
  void NameFromPath(const QString& path);

  UserDialogs& dialogs_;
  QLineEdit* name_edit_ = nullptr;
  QLineEdit* folder_edit_ = nullptr;
  QCheckBox* subfolders_ = nullptr;
  QLabel* subfolders_label_ = nullptr;
  QPushButton* ok_ = nullptr;
  int checking_ = 0;
};

}  // namespace kadrion
