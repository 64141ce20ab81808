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
#include <QTimer>

#include "common/off_thread.h"
#include "common/path_text_qt.h"
#include "common/picture_formats.h"
#include "dialogs/album_name.h"
#include "platform/user_dialogs.h"
#include "session/pending_captions.h"
#include "store/album_builder.h"
#include "widgets/window_theme.h"

namespace kadrion {
namespace {

constexpr int kCountDelayMs = 300;

}  // namespace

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

  other_formats_ = new QLabel(this);
  other_formats_->setObjectName(QStringLiteral("OtherFormatsLabel"));
  // Across the dialog, above the OK button: the counts of six formats are long.
  other_formats_->setGeometry(16, 147, 540, 17);
  other_formats_->hide();
  all_formats_button_ = new QPushButton(QStringLiteral("Включить все форматы"), this);
  all_formats_button_->setObjectName(QStringLiteral("AllFormatsButton"));
  all_formats_button_->setAccessibleName(all_formats_button_->text());
  all_formats_button_->setGeometry(16, 170, 200, 26);
  all_formats_button_->hide();

  ok_ = new QPushButton(QStringLiteral("OK"), this);
  ok_->setObjectName(QStringLiteral("BitBtn1"));
  ok_->setGeometry(466, 165, 90, 28);
  ok_->setEnabled(false);
  ok_->setDefault(true);

  for (QLineEdit* edit : {name_edit_, folder_edit_}) {
    SetColour(edit, QPalette::Base, theme.field_colour);
    connect(edit, &QLineEdit::textChanged, this, &AddAlbumDialog::UpdateOk);
  }
  for (QLabel* label : {name_label, folder_label, subfolders_label_, other_formats_}) {
    SetColour(label, QPalette::WindowText, theme.inverse_colour);
  }
  connect(choose, &QPushButton::clicked, this, &AddAlbumDialog::ChooseFolder);
  connect(ok_, &QPushButton::clicked, this, &AddAlbumDialog::AcceptStorableName);
  count_delay_ = new QTimer(this);
  count_delay_->setSingleShot(true);
  count_delay_->setInterval(kCountDelayMs);
  connect(count_delay_, &QTimer::timeout, this, &AddAlbumDialog::StartCount);
  connect(folder_edit_, &QLineEdit::textChanged, this, &AddAlbumDialog::CountOtherFormats);
  connect(subfolders_, &QCheckBox::toggled, this, &AddAlbumDialog::CountOtherFormats);
  connect(all_formats_button_, &QPushButton::clicked, this, &AddAlbumDialog::TurnOnAllFormats);
}

void AddAlbumDialog::SetAllFormats(bool on, std::function<bool()> turn_on) {
  all_formats_ = on;
  turn_on_all_formats_ = std::move(turn_on);
}

void AddAlbumDialog::CountOtherFormats() {
  const int asked = ++count_asked_;
  *latest_count_ = asked;  // a walk still under way for an older folder stops
  other_formats_->hide();
  all_formats_button_->hide();
  if (all_formats_ || folder_edit_->text().isEmpty()) {
    count_answered_ = asked;
    return;
  }
  // A folder typed letter by letter is looked at once the typing pauses.
  count_delay_->start();
}

void AddAlbumDialog::StartCount() {
  const int asked = count_asked_;
  RunOffThread(
      this,
      [folder = folder_edit_->text().toStdString(), subfolders = subfolders_->isChecked(),
       latest = latest_count_, asked] {
        return kadrion::CountOtherFormats(folder, subfolders,
                                          [&latest, asked](size_t) { return latest->load() == asked; });
      },
      [this, asked](const std::vector<FormatCount>& counts) {
        if (asked != count_asked_) return;
        count_answered_ = asked;
        if (counts.empty() || all_formats_) return;
        QStringList parts;
        for (const FormatCount& count : counts) {
          parts << QStringLiteral("%1 %2").arg(QString::fromUtf8(InfoOf(count.format).name)).arg(count.files);
        }
        other_formats_->setText(
            QStringLiteral("В папке есть снимки других форматов: %1.").arg(parts.join(QStringLiteral(", "))));
        other_formats_->setAccessibleName(other_formats_->text());
        other_formats_->show();
        all_formats_button_->show();
      });
}

void AddAlbumDialog::TurnOnAllFormats() {
  if (!turn_on_all_formats_ || !turn_on_all_formats_()) return;
  all_formats_ = true;
  CountOtherFormats();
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
