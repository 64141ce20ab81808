/*
 * Builds the web-album dialog with layouts. It has a pair of radio buttons for all albums or the
 * ticked ones in a checkable list, a folder edit with a chooser button, a size combo box and two
 * check boxes. The getters read the widgets at the moment of the call. TryAccept closes the dialog
 * only when a ticked choice is not empty and Folder resolves through ExportTargetOf; otherwise it
 * explains the problem and keeps the dialog open.
 */
#include "dialogs/web_album_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "platform/user_dialogs.h"
#include "store/album_export.h"
#include "widgets/window_theme.h"

namespace kadrion {
namespace {

// The entry selected at start; each entry's data is the side that LongSide returns.
constexpr int kDefaultSide = 2048;
// The data of "Исходный размер", returned as is by LongSide.
constexpr int kOwnSize = 0;  // the pictures keep their own size

}  // namespace

WebAlbumDialog::WebAlbumDialog(const std::vector<Album>& albums, int open_key, UserDialogs& dialogs,
                               const WindowTheme& theme, QWidget* parent)
    : ThemedDialog(theme.caption_fill, parent), dialogs_(dialogs) {
  setObjectName(QStringLiteral("WebAlbumDialog"));
  setWindowTitle(QStringLiteral("Веб-альбом"));
  setAccessibleName(windowTitle());

  auto* explanation = new QLabel(QStringLiteral("Альбомы станут страницами, которые открываются в любом "
                                                "браузере: на телефоне, на Mac, в Windows."),
                                 this);
  explanation->setWordWrap(true);

  all_ = new QRadioButton(QStringLiteral("Все альбомы"), this);
  ticked_ = new QRadioButton(QStringLiteral("Отмеченные"), this);
  list_ = new QListWidget(this);
  list_->setObjectName(QStringLiteral("WebAlbumList"));
  list_->setAccessibleName(QStringLiteral("Альбомы"));
  for (const Album& album : albums) {
    auto* item = new QListWidgetItem(album.name, list_);
    // Selection reads the key back from UserRole.
    item->setData(Qt::UserRole, album.key);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    // Only the open album starts ticked, and it is also made the current item.
    item->setCheckState(album.key == open_key ? Qt::Checked : Qt::Unchecked);
    if (album.key == open_key) list_->setCurrentItem(item);
  }
  (open_key > 0 ? ticked_ : all_)->setChecked(true);
  // The list is usable only while "Отмеченные" is on, and the toggled connection keeps it in step;
  // the two radios share a parent and so exclude each other.
  list_->setEnabled(ticked_->isChecked());
  connect(ticked_, &QRadioButton::toggled, list_, &QWidget::setEnabled);

  folder_edit_ = new QLineEdit(this);
  folder_edit_->setObjectName(QStringLiteral("WebAlbumFolder"));
  folder_edit_->setAccessibleName(QStringLiteral("Папка для веб-альбома"));
  SetColour(folder_edit_, QPalette::Base, theme.field_colour);
  auto* choose = new QPushButton(QStringLiteral(". . ."), this);
  choose->setObjectName(QStringLiteral("WebAlbumChooseFolder"));
  choose->setAccessibleName(QStringLiteral("Выбрать папку"));
  connect(choose, &QPushButton::clicked, this, [this] {
    // The chooser starts from the current text; an empty result leaves the edit as it was.
    if (const std::optional<QString> folder = dialogs_.ChooseFolder(this, folder_edit_->text()))
      folder_edit_->setText(*folder);
  });
  auto* folder_row = new QHBoxLayout;
  folder_row->addWidget(folder_edit_, 1);
  folder_row->addWidget(choose);

  size_ = new QComboBox(this);
  size_->setObjectName(QStringLiteral("WebAlbumSize"));
  size_->setAccessibleName(QStringLiteral("Размер снимков"));
  for (const int side : {1280, kDefaultSide, 3840})
    size_->addItem(QStringLiteral("%1 точек по длинной стороне").arg(side), side);
  size_->addItem(QStringLiteral("Исходный размер"), kOwnSize);
  // findData picks the 2048 entry, the second of the four.
  size_->setCurrentIndex(size_->findData(kDefaultSide));

  sounds_ = new QCheckBox(QStringLiteral("Звуки и музыка"), this);
  sounds_->setObjectName(QStringLiteral("WebAlbumSounds"));
  // Sounds are included unless unticked.
  sounds_->setChecked(true);
  privacy_ = new QCheckBox(QStringLiteral("Убрать место съёмки и сведения о камере"), this);
  privacy_->setObjectName(QStringLiteral("WebAlbumPrivacy"));
  // Ticked by default, so the place and camera facts are removed unless the user unticks it.
  privacy_->setChecked(true);

  auto* buttons = new QDialogButtonBox(this);
  save_ = buttons->addButton(QStringLiteral("Сохранить"), QDialogButtonBox::AcceptRole);
  save_->setObjectName(QStringLiteral("WebAlbumSave"));
  save_->setDefault(true);
  QPushButton* cancel = buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
  cancel->setObjectName(QStringLiteral("WebAlbumCancel"));
  connect(save_, &QPushButton::clicked, this, &WebAlbumDialog::TryAccept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

  auto* form = new QFormLayout;
  auto* folder_label = new QLabel(QStringLiteral("Папка"), this);
  folder_label->setBuddy(folder_edit_);
  form->addRow(folder_label, folder_row);
  auto* size_label = new QLabel(QStringLiteral("Размер снимков"), this);
  size_label->setBuddy(size_);
  form->addRow(size_label, size_);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(explanation);
  layout->addWidget(all_);
  layout->addWidget(ticked_);
  layout->addWidget(list_, 1);
  layout->addLayout(form);
  layout->addWidget(sounds_);
  layout->addWidget(privacy_);
  layout->addWidget(buttons);
  // Runs after every child is made, so it colours all labels, check boxes and radios, including
  // the form's labels; a text widget added later would keep the default colour.
  for (QWidget* text : findChildren<QWidget*>()) {
    if (qobject_cast<QLabel*>(text) || qobject_cast<QCheckBox*>(text) || qobject_cast<QRadioButton*>(text))
      SetColour(text, QPalette::WindowText, theme.inverse_colour);
  }
  // A starting size only; the dialog is not fixed and the list takes any extra height.
  resize(440, 480);
}

std::vector<int> WebAlbumDialog::Selection() const {
  std::vector<int> keys;
  // An empty vector means all albums; TryAccept refuses a ticked choice with nothing ticked, so
  // after accept() it can only mean "Все альбомы".
  if (all_->isChecked()) return keys;
  for (int i = 0; i < list_->count(); ++i) {
    if (list_->item(i)->checkState() == Qt::Checked)
      keys.push_back(list_->item(i)->data(Qt::UserRole).toInt());
  }
  return keys;
}

QString WebAlbumDialog::Folder() const {
  const std::optional<std::filesystem::path> target =
      ExportTargetOf(folder_edit_->text().toStdString(), QDir::homePath().toStdString());
  return target ? QString::fromStdString(target->string()) : QString();
}

int WebAlbumDialog::LongSide() const { return size_->currentData().toInt(); }
bool WebAlbumDialog::Sounds() const { return sounds_->isChecked(); }
// Inverted: a ticked privacy box means the location is not kept.
bool WebAlbumDialog::KeepLocation() const { return !privacy_->isChecked(); }

void WebAlbumDialog::TryAccept() {
  // Ticked mode with nothing ticked would give an empty Selection, which reads as all albums, so
  // it is refused here.
  if (ticked_->isChecked() && Selection().empty()) {
    dialogs_.Information(this,
                         QStringLiteral("Отметьте альбомы для веб-альбома или выберите «Все альбомы»."));
    return;
  }
  // An empty result means ExportTargetOf gave no folder for the typed text.
  if (!Folder().isEmpty()) {
    accept();
    return;
  }
  // A blank or all-space edit gets "not given"; any other text that gave no folder gets the
  // request for a full path.
  dialogs_.Information(this, folder_edit_->text().trimmed().isEmpty()
                                 ? QStringLiteral("Папка для веб-альбома не указана.")
                                 : QStringLiteral("Укажите папку для веб-альбома полным путём, например "
                                                  "«/media/флешка/Альбомы» или «~/Альбомы»."));
  folder_edit_->setFocus();
}

}  // namespace kadrion
