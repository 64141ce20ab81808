#pragma once

#include <QDialog>

class QCheckBox;
class QFileSystemModel;
class QTreeView;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kadrion {

class UserDialogs;

// What the add-album dialog takes from the main window's colour scheme.
struct DialogLook {
  QImage background;    // the caption panel's current texture
  QColor field_colour;  // the column spin edit's colour
  QColor text_colour;   // the sound label's text colour
};

// "Добавить новый альбом": a name, a folder (typed, chosen or dropped) and whether sub-folders
// count. OK is enabled while both edits hold text.
class AddAlbumDialog : public QDialog {
  Q_OBJECT

 public:
  AddAlbumDialog(UserDialogs& dialogs, const DialogLook& look, QWidget* parent = nullptr);

  QString AlbumName() const;
  QString Folder() const;
  bool IncludeSubfolders() const;

  QLineEdit* NameEdit() const { return name_edit_; }
  QLineEdit* FolderEdit() const { return folder_edit_; }
  QCheckBox* SubfoldersBox() const { return subfolders_; }
  QPushButton* OkButton() const { return ok_; }

  // The first dropped path: a folder, or the folder of a file; names the album when unnamed.
  void TakeDroppedPath(const QString& path);
  // The folder chooser's "Выбрать".
  void ChooseFolder();

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void UpdateOk();
  void NameFromPath(const QString& path);

  UserDialogs& dialogs_;
  QImage background_;
  QLineEdit* name_edit_ = nullptr;
  QLineEdit* folder_edit_ = nullptr;
  QCheckBox* subfolders_ = nullptr;
  QLabel* subfolders_label_ = nullptr;
  QPushButton* ok_ = nullptr;
};

// "Выбор папки": a folder tree and an edit that follows it; the result is the edit's text.
class FolderChooser : public QDialog {
  Q_OBJECT

 public:
  explicit FolderChooser(QWidget* parent = nullptr);

  QString Path() const;
  QLineEdit* PathEdit() const { return path_edit_; }
  // Selects `path` in the tree (and so puts it into the edit).
  void SelectFolder(const QString& path);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QLineEdit* path_edit_ = nullptr;
  QTreeView* tree_ = nullptr;
  QFileSystemModel* model_ = nullptr;
};

}  // namespace kadrion
