#pragma once

#include <QDialog>

class QFileSystemModel;
class QLineEdit;
class QTreeView;

namespace kadrion {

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
