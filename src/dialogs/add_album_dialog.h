#pragma once

#include <atomic>
#include <functional>
#include <memory>

#include "widgets/themed_dialog.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace kadrion {

class UserDialogs;
struct WindowTheme;

// "Добавить новый альбом": a name, a folder (typed, chosen or dropped) and whether sub-folders
// count. OK is enabled while both edits hold text. While pictures of the other formats are left out
// (the setting AllFormats is off), the folder is looked at off this thread and the files only the
// other formats would take are counted beside the button that turns the setting on.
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

  // Whether pictures of every format are taken, and how the user turns that on from here (true when
  // it was turned on). Counting starts with the next change of the folder or of the sub-folders box.
  void SetAllFormats(bool on, std::function<bool()> turn_on);
  // "В папке есть снимки других форматов: HEIC 120, PNG 3." and the button "Включить все форматы",
  // shown while there are such files.
  QLabel* OtherFormatsLabel() const { return other_formats_; }
  QPushButton* AllFormatsButton() const { return all_formats_button_; }
  // True while a count is under way or waited for.
  bool Counting() const { return count_asked_ != count_answered_; }

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // OK: closes the dialog only for a name the database can hold.
  void AcceptStorableName();
  void UpdateOk();
  void NameFromPath(const QString& path);
  // Counts the other formats of the folder as it now stands, off this thread.
  void CountOtherFormats();
  void StartCount();
  void TurnOnAllFormats();

  UserDialogs& dialogs_;
  QLineEdit* name_edit_ = nullptr;
  QLineEdit* folder_edit_ = nullptr;
  QCheckBox* subfolders_ = nullptr;
  QLabel* subfolders_label_ = nullptr;
  QPushButton* ok_ = nullptr;
  int checking_ = 0;
  bool all_formats_ = true;  // nothing to count until told otherwise
  std::function<bool()> turn_on_all_formats_;
  QLabel* other_formats_ = nullptr;
  QPushButton* all_formats_button_ = nullptr;
  int count_asked_ = 0;  // counts started; only the answer to the last one is shown
  int count_answered_ = 0;
  QTimer* count_delay_ = nullptr;
  // The count the last walk off this thread is for; older walks stop early.
  std::shared_ptr<std::atomic<int>> latest_count_ = std::make_shared<std::atomic<int>>(0);
};

}  // namespace kadrion
