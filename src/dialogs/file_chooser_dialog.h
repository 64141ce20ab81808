#pragma once

#include <QDialog>
#include <QStringList>

#include "common/off_thread.h"
#include "platform/user_dialogs.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QToolButton;

namespace kadrion {

struct ChooserListing;
struct PathCheck;

// "Открыть": the program's file chooser. Every look at the disk (listing a folder, finding out
// what a typed path is) runs on a worker and its answer is dropped when the user has gone elsewhere
// meanwhile, so the dialog answers while a folder on a slow or hung disk is read: the list says
// "Чтение папки…" until the entries arrive. Choosing touches no file: the paths are as chosen.
class FileChooserDialog : public QDialog {
  Q_OBJECT

 public:
  FileChooserDialog(const FileChoice& choice, const QString& start_folder, QWidget* parent = nullptr);

  // The files chosen, once the dialog was accepted.
  QStringList ChosenPaths() const { return chosen_; }
  // The folder shown (or being read).
  QString Folder() const { return folder_; }
  // Shows `folder`; a relative path is taken from the folder shown.
  void GoTo(const QString& folder);

  QLineEdit* PathEdit() const { return path_edit_; }
  QListWidget* List() const { return list_; }
  QToolButton* UpButton() const { return up_button_; }
  QComboBox* FilterBox() const { return filter_box_; }
  QLabel* Status() const { return status_; }
  // The label beside the list that shows the picture under the cursor; null without a preview.
  QLabel* Preview() const { return preview_; }

 signals:
  // The file under the list's cursor (empty when none), for the preview.
  void CurrentFileChanged(const QString& path);
  // The entries of the folder shown have arrived (or why it cannot be read).
  void FolderListed(const QString& folder);

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QString Resolved(const QString& typed) const;
  QString PathOf(const QListWidgetItem* item) const;
  void ListFolder();
  void ShowListing(const ChooserListing& listing);
  // The selected rows, in the list's order (not in the order they were picked).
  QList<QListWidgetItem*> Selected() const;
  void SelectionChanged();
  void Confirm();
  void ActOnTyped(const QString& path, const PathCheck& check);
  void Activated(QListWidgetItem* item);
  void Choose(const QStringList& paths);

  QList<FileFilter> filters_;
  QString folder_;
  QStringList chosen_;
  // What the selection wrote into the path edit: while it stands there, OK takes the selection.
  QString selection_text_;
  // An answer about a folder or a typed path the user has left since is dropped.
  Ticket listing_ticket_;
  Ticket check_ticket_;

  QLabel* folder_label_ = nullptr;
  QToolButton* up_button_ = nullptr;
  QListWidget* list_ = nullptr;
  QLabel* preview_ = nullptr;
  QLineEdit* path_edit_ = nullptr;
  QComboBox* filter_box_ = nullptr;
  QLabel* status_ = nullptr;
  QPushButton* ok_button_ = nullptr;
};

}  // namespace kadrion
