#include "dialogs/file_chooser_dialog.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>

#include "common/off_thread.h"
#include "platform/chooser_listing.h"

namespace kadrion {
namespace {

constexpr int kIsFolderRole = Qt::UserRole;

// A row of the list that is a message, not an entry: it cannot be chosen.
void AddMessageRow(QListWidget& list, const QString& text) {
  auto* item = new QListWidgetItem(text, &list);
  item->setFlags(Qt::ItemIsEnabled);
}

}  // namespace

FileChooserDialog::FileChooserDialog(const FileChoice& choice, const QString& start_folder, QWidget* parent)
    : QDialog(parent), filters_(choice.filters) {
  setObjectName(QStringLiteral("FileChooser"));
  setWindowTitle(QStringLiteral("Открыть"));
  setSizeGripEnabled(true);

  auto* folder_caption = new QLabel(QStringLiteral("Папка:"), this);
  folder_label_ = new QLabel(this);
  folder_label_->setObjectName(QStringLiteral("FolderLabel"));
  folder_label_->setAccessibleDescription(QStringLiteral("Папка"));
  folder_label_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  up_button_ = new QToolButton(this);
  up_button_->setObjectName(QStringLiteral("UpButton"));
  up_button_->setAccessibleName(QStringLiteral("Вверх"));
  up_button_->setToolTip(QStringLiteral("Вверх на одну папку"));
  up_button_->setIcon(style()->standardIcon(QStyle::SP_FileDialogToParent));
  connect(up_button_, &QToolButton::clicked, this,
          [this] { GoTo(QDir::cleanPath(folder_ + QStringLiteral("/.."))); });

  list_ = new QListWidget(this);
  list_->setObjectName(QStringLiteral("FileList"));
  list_->setAccessibleName(QStringLiteral("Файлы"));
  list_->setSelectionMode(choice.several ? QAbstractItemView::ExtendedSelection
                                         : QAbstractItemView::SingleSelection);
  list_->setMinimumSize(360, 260);
  connect(list_, &QListWidget::itemSelectionChanged, this, &FileChooserDialog::SelectionChanged);
  connect(list_, &QListWidget::itemDoubleClicked, this, &FileChooserDialog::Activated);
  connect(list_, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
    const bool file = item && (item->flags() & Qt::ItemIsSelectable) && !item->data(kIsFolderRole).toBool();
    emit CurrentFileChanged(file ? PathOf(item) : QString());
  });

  auto* name_caption = new QLabel(QStringLiteral("Имя файла:"), this);
  path_edit_ = new QLineEdit(this);
  path_edit_->setObjectName(QStringLiteral("PathEdit"));
  path_edit_->setAccessibleName(QStringLiteral("Имя файла"));
  name_caption->setBuddy(path_edit_);
  // A typed path asked about before is of no interest once the text changes.
  connect(path_edit_, &QLineEdit::textEdited, this, [this] { check_ticket_.MoveOn(); });

  auto* filter_caption = new QLabel(QStringLiteral("Тип файлов:"), this);
  filter_box_ = new QComboBox(this);
  filter_box_->setObjectName(QStringLiteral("FilterBox"));
  filter_box_->setAccessibleName(QStringLiteral("Тип файлов"));
  for (const FileFilter& filter : filters_) filter_box_->addItem(filter.text);
  filter_caption->setBuddy(filter_box_);
  connect(filter_box_, &QComboBox::currentIndexChanged, this, [this] { GoTo(folder_); });

  status_ = new QLabel(this);
  status_->setObjectName(QStringLiteral("Status"));
  status_->setAccessibleDescription(QStringLiteral("Состояние"));
  status_->setWordWrap(true);

  auto* buttons = new QDialogButtonBox(this);
  ok_button_ = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
  ok_button_->setObjectName(QStringLiteral("OkButton"));
  ok_button_->setAccessibleName(QStringLiteral("OK"));
  auto* cancel = buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
  cancel->setObjectName(QStringLiteral("CancelButton"));
  cancel->setAccessibleName(QStringLiteral("Отмена"));
  // Enter reaches keyPressEvent wherever the focus is: OK is not pressed behind the edit's back.
  for (QPushButton* button : {ok_button_, cancel}) button->setAutoDefault(false);
  connect(ok_button_, &QPushButton::clicked, this, &FileChooserDialog::Confirm);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

  auto* grid = new QGridLayout(this);
  grid->addWidget(folder_caption, 0, 0);
  grid->addWidget(folder_label_, 0, 1);
  grid->addWidget(up_button_, 0, 2);
  grid->addWidget(list_, 1, 0, 1, 3);
  if (choice.preview) {
    preview_ = new QLabel(this);
    preview_->setObjectName(QStringLiteral("Preview"));
    preview_->setAccessibleName(QStringLiteral("Просмотр"));
    preview_->setFixedSize(200, 200);
    preview_->setAlignment(Qt::AlignCenter);
    preview_->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    grid->addWidget(preview_, 1, 3, Qt::AlignTop);
  }
  grid->addWidget(name_caption, 2, 0);
  grid->addWidget(path_edit_, 2, 1, 1, 2);
  grid->addWidget(filter_caption, 3, 0);
  grid->addWidget(filter_box_, 3, 1, 1, 2);
  grid->addWidget(status_, 4, 0, 1, 3);
  grid->addWidget(buttons, 5, 0, 1, grid->columnCount());
  grid->setColumnStretch(1, 1);
  grid->setRowStretch(1, 1);

  path_edit_->setFocus();
  GoTo(start_folder.isEmpty() ? QDir::homePath() : start_folder);
}

QString FileChooserDialog::Resolved(const QString& typed) const {
  QString path = typed;
  if (path == QLatin1String("~") || path.startsWith(QLatin1String("~/")))
    path = QDir::homePath() + path.mid(1);
  else if (!QDir::isAbsolutePath(path))
    path = folder_ + QLatin1Char('/') + path;
  return QDir::cleanPath(path);
}

QString FileChooserDialog::PathOf(const QListWidgetItem* item) const {
  return QDir::cleanPath(folder_ + QLatin1Char('/') + item->text());
}

void FileChooserDialog::GoTo(const QString& folder) {
  folder_ = Resolved(folder);
  check_ticket_.MoveOn();
  folder_label_->setText(folder_);
  up_button_->setEnabled(folder_ != QDir::rootPath());
  status_->clear();
  ListFolder();
}

void FileChooserDialog::ListFolder() {
  // A name picked in the folder left is no name in this one; a name the user typed stays.
  if (path_edit_->text() == selection_text_) path_edit_->clear();
  selection_text_.clear();
  list_->clear();
  AddMessageRow(*list_, kReadingFolderText);
  const int index = filter_box_->currentIndex();
  const QStringList patterns =
      index >= 0 && index < filters_.size() ? filters_[index].patterns : QStringList();
  RunOffThread(
      this, [folder = folder_, patterns] { return ListChooserFolder(folder, patterns); },
      listing_ticket_.Guard([this](const ChooserListing& listing) { ShowListing(listing); }));
}

void FileChooserDialog::ShowListing(const ChooserListing& listing) {
  list_->clear();
  if (!listing.error.isEmpty()) AddMessageRow(*list_, UnreadableFolderText(listing.error));
  const QIcon folder_icon = style()->standardIcon(QStyle::SP_DirIcon);
  const QIcon file_icon = style()->standardIcon(QStyle::SP_FileIcon);
  for (const ChooserEntry& entry : listing.entries) {
    auto* item = new QListWidgetItem(entry.folder ? folder_icon : file_icon, entry.name, list_);
    item->setData(kIsFolderRole, entry.folder);
    // A name that is no text cannot be given back as a path that leads to its file.
    if (entry.garbled) {
      item->setFlags(Qt::NoItemFlags);
      item->setToolTip(QStringLiteral("Имя файла не в кодировке UTF-8: его не выбрать"));
    }
  }
  emit FolderListed(folder_);
}

QList<QListWidgetItem*> FileChooserDialog::Selected() const {
  QList<QListWidgetItem*> selected;
  for (int row = 0; row < list_->count(); ++row)
    if (list_->item(row)->isSelected()) selected.append(list_->item(row));
  return selected;
}

void FileChooserDialog::SelectionChanged() {
  const QList<QListWidgetItem*> selected = Selected();
  if (selected.isEmpty()) return;
  // One name as it is; several each in quotes, as file choosers write them.
  QStringList names;
  for (const QListWidgetItem* item : selected)
    names.append(selected.size() == 1 ? item->text() : QLatin1Char('"') + item->text() + QLatin1Char('"'));
  selection_text_ = names.join(QLatin1Char(' '));
  path_edit_->setText(selection_text_);
  check_ticket_.MoveOn();
}

void FileChooserDialog::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    // Enter on a button is that button's; anywhere else it is OK's.
    if (auto* button = qobject_cast<QAbstractButton*>(focusWidget()))
      button->click();
    else
      Confirm();
    return;
  }
  QDialog::keyPressEvent(event);
}

void FileChooserDialog::Confirm() {
  const QString text = path_edit_->text().trimmed();
  if (!text.isEmpty() && text != selection_text_) {
    // What the typed path names is asked off this thread; the answer decides.
    const QString path = Resolved(text);
    // On a slow or hung disk the answer may take long: the user sees what is being looked at.
    status_->setText(QStringLiteral("Проверка «%1»…").arg(path));
    RunOffThread(
        this, [path] { return CheckChosenPath(path); },
        check_ticket_.Guard([this, path](const PathCheck& check) { ActOnTyped(path, check); }));
    return;
  }
  QStringList files;
  QListWidgetItem* folder = nullptr;
  for (QListWidgetItem* item : Selected()) {
    if (item->data(kIsFolderRole).toBool())
      folder = item;
    else
      files.append(PathOf(item));
  }
  if (!files.isEmpty())
    Choose(files);
  else if (folder)
    GoTo(PathOf(folder));
}

void FileChooserDialog::ActOnTyped(const QString& path, const PathCheck& check) {
  switch (check.kind) {
    case PathKind::kFolder:
      path_edit_->clear();
      GoTo(path);
      return;
    case PathKind::kFile:
      Choose({path});
      return;
    case PathKind::kMissing:
      status_->setText(QStringLiteral("%1: %2.").arg(path, check.error));
      return;
    case PathKind::kOther:
      status_->setText(QStringLiteral("%1: это не обычный файл.").arg(path));
      return;
  }
}

void FileChooserDialog::Activated(QListWidgetItem* item) {
  if (!(item->flags() & Qt::ItemIsSelectable)) return;
  if (item->data(kIsFolderRole).toBool())
    GoTo(PathOf(item));
  else
    Choose({PathOf(item)});
}

void FileChooserDialog::Choose(const QStringList& paths) {
  chosen_ = paths;
  accept();
}

}  // namespace kadrion
