#include "dialogs/folder_chooser.h"

#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStyle>
#include <QTreeView>
#include <QVBoxLayout>

#include "common/off_thread.h"
#include "platform/chooser_listing.h"
#include "store/folder_listing.h"

namespace kadrion {
namespace {

// A folder's row holds its path; a row without one is a message ("Чтение папки…").
constexpr int kPathRole = Qt::UserRole;
// Whether a folder's sub-folders are its listing yet: not asked, being read, or listed.
constexpr int kStateRole = Qt::UserRole + 1;
enum State { kNotRead, kBeingRead, kRead };

bool IsFolder(const QStandardItem* item) { return !item->data(kPathRole).isNull(); }

QStandardItem* MessageItem(const QString& text) {
  auto* item = new QStandardItem(text);
  item->setFlags(Qt::ItemIsEnabled);
  return item;
}

// A folder not read yet: a message row below it lets the tree offer to open it.
QStandardItem* NewFolder(const QIcon& icon, const QString& name, const QString& path) {
  auto* item = new QStandardItem(icon, name);
  item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
  item->setData(path, kPathRole);
  item->setData(kNotRead, kStateRole);
  item->appendRow(MessageItem(kReadingFolderText));
  return item;
}

QString ChildPath(const QString& parent, const QString& name) {
  return parent.endsWith(QLatin1Char('/')) ? parent + name : parent + QLatin1Char('/') + name;
}

bool NameLess(const QString& a, const QString& b) { return FileNameLess(a.toStdString(), b.toStdString()); }

// `item` is `inner` or one of its parents.
bool Holds(const QStandardItem* item, const QStandardItem* inner) {
  for (; inner; inner = inner->parent())
    if (inner == item) return true;
  return false;
}

}  // namespace

FolderChooser::FolderChooser(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("TForm12"));
  setWindowTitle(QStringLiteral("Выбор папки"));
  auto* label = new QLabel(QStringLiteral("Путь к папке"), this);
  path_edit_ = new QLineEdit(this);
  path_edit_->setObjectName(QStringLiteral("Edit1"));
  path_edit_->setAccessibleName(label->text());
  path_edit_->installEventFilter(this);

  model_ = new QStandardItemModel(this);
  model_->appendRow(NewFolder(style()->standardIcon(QStyle::SP_DirIcon), QDir::rootPath(), QDir::rootPath()));
  tree_ = new QTreeView(this);
  tree_->setObjectName(QStringLiteral("ShellTreeView1"));
  tree_->setAccessibleName(QStringLiteral("Папки"));
  tree_->setModel(model_);
  tree_->setHeaderHidden(true);
  tree_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tree_->setRootIsDecorated(true);
  connect(tree_, &QTreeView::expanded, this,
          [this](const QModelIndex& index) { Opened(model_->itemFromIndex(index)); });
  connect(tree_->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& index) {
            if (const QVariant path = index.data(kPathRole); !path.isNull())
              path_edit_->setText(path.toString());
          });

  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setDefault(true);
  auto* cancel = new QPushButton(QStringLiteral("Отмена"), this);
  // The tree takes what height the screen leaves: on a small or scaled screen it is shorter.
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(8, 8, 8, 8);
  layout->addWidget(label);
  layout->addWidget(path_edit_);
  layout->addWidget(tree_, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  for (QPushButton* button : {ok, cancel}) {
    button->setMinimumSize(84, 28);
    buttons->addWidget(button);
  }
  layout->addLayout(buttons);
  tree_->setMinimumHeight(120);
  resize(466, 469);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  SelectFolder(QDir::homePath());
}

QString FolderChooser::Path() const { return path_edit_->text(); }

QStandardItem* FolderChooser::Find(const QString& path) const {
  QStandardItem* item = model_->item(0);
  for (const QString& name : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
    QStandardItem* found = nullptr;
    for (int row = 0; row < item->rowCount() && !found; ++row) {
      QStandardItem* child = item->child(row);
      if (IsFolder(child) && child->text() == name) found = child;
    }
    if (!found) return nullptr;
    item = found;
  }
  return item;
}

void FolderChooser::SelectFolder(const QString& path) {
  if (!QDir::isAbsolutePath(path)) return;
  const QString clean = QDir::cleanPath(path);
  // The folders on the way are put in from the path's text, in their place among the ones there.
  QStandardItem* item = model_->item(0);
  for (const QString& name : clean.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
    tree_->expand(item->index());
    QStandardItem* found = nullptr;
    int row = 0;
    for (; row < item->rowCount(); ++row) {
      QStandardItem* child = item->child(row);
      if (!IsFolder(child)) continue;
      if (child->text() == name) found = child;
      if (found || NameLess(name, child->text())) break;
    }
    if (!found) {
      found = NewFolder(style()->standardIcon(QStyle::SP_DirIcon), name,
                        ChildPath(item->data(kPathRole).toString(), name));
      item->insertRow(row, found);
    }
    item = found;
  }
  tree_->setCurrentIndex(item->index());
  tree_->scrollTo(item->index());
  path_edit_->setText(item->data(kPathRole).toString());
}

void FolderChooser::Opened(QStandardItem* item) {
  if (!item || item->data(kStateRole).toInt() != kNotRead) return;
  item->setData(kBeingRead, kStateRole);
  const QString path = item->data(kPathRole).toString();
  RunOffThread(
      this, [path] { return ListChooserFolders(path); },
      [this, path](const ChooserListing& listing) { Listed(path, listing); });
}

void FolderChooser::Listed(const QString& path, const ChooserListing& listing) {
  QStandardItem* item = Find(path);
  if (!item || item->data(kStateRole).toInt() != kBeingRead) return;
  item->setData(kRead, kStateRole);
  const QStandardItem* current = model_->itemFromIndex(tree_->currentIndex());
  // A folder the user went to stays, even when the listing does not have it (hidden, or gone).
  const auto drop_unless_held = [item, current](int row) {
    if (Holds(item->child(row), current)) return row + 1;
    item->removeRow(row);
    return row;
  };
  for (int row = item->rowCount() - 1; row >= 0; --row)
    if (!IsFolder(item->child(row))) item->removeRow(row);
  int row = 0;
  if (!listing.error.isEmpty()) item->insertRow(row++, MessageItem(UnreadableFolderText(listing.error)));
  const QIcon icon = style()->standardIcon(QStyle::SP_DirIcon);
  // Both the rows there (put in from paths) and the listing are in the same order: one walk merges.
  for (const ChooserEntry& entry : listing.entries) {
    while (row < item->rowCount() && NameLess(item->child(row)->text(), entry.name))
      row = drop_unless_held(row);
    if (row < item->rowCount() && item->child(row)->text() == entry.name) {
      ++row;
      continue;
    }
    QStandardItem* folder = NewFolder(icon, entry.name, ChildPath(path, entry.name));
    // A name that is no text would give a path that does not lead back to the folder.
    if (entry.garbled) {
      folder->removeRows(0, folder->rowCount());
      folder->setFlags(Qt::NoItemFlags);
    }
    item->insertRow(row++, folder);
  }
  while (row < item->rowCount()) row = drop_unless_held(row);
  // Rows put in above the folder chosen push it down: it is kept in view.
  if (Holds(item, current)) tree_->scrollTo(tree_->currentIndex());
  emit FolderListed(path);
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
