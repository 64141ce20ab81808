#include "dialogs/medium_chooser.h"

#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include "widgets/window_theme.h"

namespace kadrion {

MediumChooser::MediumChooser(const QStringList& media, const WindowTheme& theme, QWidget* parent)
    : ThemedDialog(theme.caption_fill, parent) {
  setObjectName(QStringLiteral("MediumChooser"));
  setWindowTitle(QStringLiteral("Отправить на Диск А"));
  setAccessibleName(windowTitle());
  setFixedSize(360, 210);

  auto* label =
      new QLabel(QStringLiteral("Вставлено несколько съёмных дисков. Куда скопировать картинку?"), this);
  label->setObjectName(QStringLiteral("MediumLabel"));
  label->setWordWrap(true);
  label->setGeometry(12, 10, 336, 36);
  SetColour(label, QPalette::WindowText, theme.inverse_colour);

  list_ = new QListWidget(this);
  list_->setObjectName(QStringLiteral("MediumList"));
  list_->setAccessibleName(QStringLiteral("Съёмные диски"));
  list_->setGeometry(12, 50, 336, 108);
  SetColour(list_, QPalette::Base, theme.field_colour);
  for (const QString& medium : media) {
    // The medium's own name first, as the desktop shows it, then where it is mounted.
    auto* item = new QListWidgetItem(
        QStringLiteral("%1   (%2)").arg(QDir(medium).dirName(), QDir::toNativeSeparators(medium)), list_);
    item->setData(Qt::UserRole, medium);
  }
  list_->setCurrentRow(0);
  label->setBuddy(list_);

  ok_ = new QPushButton(QStringLiteral("OK"), this);
  ok_->setObjectName(QStringLiteral("MediumOk"));
  ok_->setAccessibleName(QStringLiteral("OK"));
  ok_->setGeometry(92, 170, 84, 28);
  ok_->setDefault(true);
  auto* cancel = new QPushButton(QStringLiteral("Отмена"), this);
  cancel->setObjectName(QStringLiteral("MediumCancel"));
  cancel->setAccessibleName(QStringLiteral("Отмена"));
  cancel->setGeometry(184, 170, 84, 28);

  connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(list_, &QListWidget::itemActivated, this, &QDialog::accept);
}

QString MediumChooser::Medium() const {
  const QListWidgetItem* item = list_->currentItem();
  return item ? item->data(Qt::UserRole).toString() : QString();
}

}  // namespace kadrion
