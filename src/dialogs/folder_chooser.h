#pragma once

#include <QDialog>

class QLineEdit;
class QStandardItem;
class QStandardItemModel;
class QTreeView;

namespace kadrion {

struct ChooserListing;

// "Выбор папки": a folder tree and an edit that follows it; the result is the edit's text. The tree
// reads each folder on a worker when it is first opened (showing "Чтение папки…" meanwhile), so a
// folder on a slow or hung disk never holds the dialog; a folder named by a path is put into the tree
// from the path's text, before any of its parents was read.
class FolderChooser : public QDialog {
  Q_OBJECT

 public:
  explicit FolderChooser(QWidget* parent = nullptr);

  QString Path() const;
  QLineEdit* PathEdit() const { return path_edit_; }
  QTreeView* Tree() const { return tree_; }
  // Selects `path` (absolute) in the tree, opening its parents, and puts it into the edit.
  void SelectFolder(const QString& path);

 signals:
  // The sub-folders of `folder` have arrived in the tree (or why it cannot be read).
  void FolderListed(const QString& folder);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QStandardItem* Find(const QString& path) const;
  void Opened(QStandardItem* item);
  void Listed(const QString& path, const ChooserListing& listing);

  QLineEdit* path_edit_ = nullptr;
  QTreeView* tree_ = nullptr;
  QStandardItemModel* model_ = nullptr;
};

}  // namespace kadrion
