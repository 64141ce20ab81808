#include "dialogs/add_album_dialog.h"

#include <QCheckBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>

#include "common/off_thread.h"
#include "common/path_text_qt.h"
#include "dialogs/album_name.h"
#include "platform/user_dialogs.h"
#include "session/pending_captions.h"
#include "widgets/window_theme.h"

namespace kadrion {

AddAlbumDialog::AddAlbumDialog(UserDialogs& dialogs, const WindowTheme& theme, QWidget* parent)
    : ThemedDialog(theme.caption_fill, parent), dialogs_(dialogs) {
  setObjectName(QStringLiteral("TForm4"));
  setWindowTitle(QStringLiteral("Добавить новый альбом"));
  setFixedSize(572, 207);
  setAcceptDrops(true);

  auto* name_label = new QLabel(QStringLiteral("Название"), this);
  name_label->setGeometry(16, 12, 300, 18);
  name_edit_ = new QLineEdit(this);
  name_edit_->setObjectName(QStringLiteral("LabeledEdit1"));
  name_edit_->setAccessibleName(name_label->text());
  name_edit_->setGeometry(16, 32, 300, 24);

  auto* folder_label = new QLabel(QStringLiteral("Путь к папке"), this);
  folder_label->setGeometry(16, 68, 440, 18);
  folder_edit_ = new QLineEdit(this);
  folder_edit_->setObjectName(QStringLiteral("LabeledEdit2"));
  folder_edit_->setAccessibleName(folder_label->text());
  folder_edit_->setGeometry(16, 88, 440, 24);
  auto* choose = new QPushButton(QStringLiteral("Выбрать"), this);
  choose->setObjectName(QStringLiteral("Button1"));
  choose->setGeometry(466, 87, 90, 26);

  subfolders_ = new QCheckBox(this);
  subfolders_->setObjectName(QStringLiteral("CheckBox1"));
  subfolders_->setAccessibleName(QStringLiteral("Включая вложенные папки"));
  subfolders_->setGeometry(16, 128, 18, 18);
  subfolders_label_ = new QLabel(QStringLiteral("Включая вложенные папки"), this);
  subfolders_label_->setGeometry(38, 128, 300, 18);
  subfolders_label_->installEventFilter(this);

  ok_ = new QPushButton(QStringLiteral("OK"), this);
  ok_->setObjectName(QStringLiteral("BitBtn1"));
  ok_->setGeometry(466, 165, 90, 28);
  ok_->setEnabled(false);
  ok_->setDefault(true);

  for (QLineEdit* edit : {name_edit_, folder_edit_}) {
    SetColour(edit, QPalette::Base, theme.field_colour);
    connect(edit, &QLineEdit::textChanged, this, &AddAlbumDialog::UpdateOk);
  }
  for (QLabel* label : {name_label, folder_label, subfolders_label_}) {
    SetColour(label, QPalette::WindowText, theme.inverse_colour);
  }
  connect(choose, &QPushButton::clicked, this, &AddAlbumDialog::ChooseFolder);
  connect(ok_, &QPushButton::clicked, this, &AddAlbumDialog::AcceptStorableName);
}

void AddAlbumDialog::AcceptStorableName() {
  // A name the database cannot hold is refused here, while the name and the folder can still be
  // fixed, rather than after the dialog has gone.
  if (!AcceptStorableAlbumName(dialogs_, this, AlbumName())) {
    name_edit_->setFocus();
    return;
  }
  accept();
}

QString AddAlbumDialog::AlbumName() const { return OneLineText(name_edit_->text()); }
QString AddAlbumDialog::Folder() const { return folder_edit_->text(); }
bool AddAlbumDialog::IncludeSubfolders() const { return subfolders_->isChecked(); }

void AddAlbumDialog::UpdateOk() {
  ok_->setEnabled(!name_edit_->text().isEmpty() && !folder_edit_->text().isEmpty());
}

void AddAlbumDialog::NameFromPath(const QString& path) {
  if (name_edit_->text().isEmpty()) name_edit_->setText(NameOf(path));
}

void AddAlbumDialog::ChooseFolder() {
  const std::optional<QString> folder = dialogs_.ChooseFolder(this, folder_edit_->text());
  if (!folder) return;
  folder_edit_->setText(*folder);
  NameFromPath(*folder);
}

void AddAlbumDialog::TakeDroppedPath(const QString& path) {
  NameFromPath(path);
  ++checking_;
  RunOffThread(
      this,
      [path] {
        const QFileInfo info(path);
        if (info.isDir()) return path;
        return info.exists() ? info.absolutePath() : QString();
      },
      [this](const QString& folder) {
        --checking_;
        if (!folder.isEmpty()) folder_edit_->setText(folder);
      });
}

void AddAlbumDialog::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void AddAlbumDialog::dropEvent(QDropEvent* event) {
  const QList<QUrl> urls = event->mimeData()->urls();
  if (urls.isEmpty() || !urls.first().isLocalFile()) return;
  QString path = urls.first().toLocalFile();
  // A folder dropped from a file manager may come with a trailing separator.
  if (path.size() > 1 && path.endsWith('/')) path.chop(1);
  TakeDroppedPath(path);
  event->acceptProposedAction();
}

bool AddAlbumDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == subfolders_label_ && event->type() == QEvent::MouseButtonRelease) {
    subfolders_->toggle();
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace kadrion
