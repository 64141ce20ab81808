#include "dialogs/folder_chooser.h"

#include <QDir>
#include <QFileSystemModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>

namespace kadrion {

FolderChooser::FolderChooser(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("TForm12"));
  setWindowTitle(QStringLiteral("Выбор папки"));
  setFixedSize(466, 469);
  auto* label = new QLabel(QStringLiteral("Путь к папке"), this);
  label->setGeometry(8, 8, 450, 18);
  path_edit_ = new QLineEdit(this);
  path_edit_->setObjectName(QStringLiteral("Edit1"));
  path_edit_->setAccessibleName(label->text());
  path_edit_->setGeometry(8, 28, 450, 24);
  path_edit_->installEventFilter(this);

  model_ = new QFileSystemModel(this);
  model_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
  model_->setRootPath(QDir::rootPath());
  tree_ = new QTreeView(this);
  tree_->setObjectName(QStringLiteral("ShellTreeView1"));
  tree_->setAccessibleName(QStringLiteral("Папки"));
  tree_->setModel(model_);
  tree_->setGeometry(8, 60, 450, 360);
  tree_->setHeaderHidden(true);
  for (int column = 1; column < model_->columnCount(); ++column) tree_->hideColumn(column);
  tree_->setRootIsDecorated(true);
  connect(tree_->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& index) { path_edit_->setText(model_->filePath(index)); });

  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setGeometry(282, 432, 84, 28);
  ok->setDefault(true);
  auto* cancel = new QPushButton(QStringLiteral("Отмена"), this);
  cancel->setGeometry(374, 432, 84, 28);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  SelectFolder(QDir::homePath());
}

QString FolderChooser::Path() const { return path_edit_->text(); }

void FolderChooser::SelectFolder(const QString& path) {
  const QModelIndex index = model_->index(path);
  if (!index.isValid()) return;
  tree_->setCurrentIndex(index);
  tree_->scrollTo(index);
  path_edit_->setText(model_->filePath(index));
}

bool FolderChooser::eventFilter(QObject* watched, QEvent* event) {
  if (watched == path_edit_ && event->type() == QEvent::KeyRelease) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      accept();
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace kadrion
