#include "platform/user_dialogs.h"

#include <QCalendarWidget>
#include <QDialog>
#include <QDialogButtonBox>
#include <QMessageBox>
#include <QVBoxLayout>

namespace kadrion {
namespace {

const QString kCaption = QStringLiteral("Кадрион");

}  // namespace

void QtUserDialogs::Information(QWidget* parent, const QString& text) {
  QMessageBox::information(parent, kCaption, text);
}

bool QtUserDialogs::Question(QWidget* parent, const QString& text) {
  return QMessageBox::question(parent, kCaption, text, QMessageBox::Yes | QMessageBox::No) ==
         QMessageBox::Yes;
}

std::optional<QDate> QtUserDialogs::ChooseDate(QWidget* parent, const QDate& start) {
  QDialog dialog(parent);
  dialog.setWindowTitle(QStringLiteral("Календарь"));
  auto* calendar = new QCalendarWidget(&dialog);
  calendar->setSelectedDate(start);
  calendar->setGridVisible(true);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  auto* layout = new QVBoxLayout(&dialog);
  layout->addWidget(calendar);
  layout->addWidget(buttons);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  QObject::connect(calendar, &QCalendarWidget::activated, &dialog, &QDialog::accept);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return calendar->selectedDate();
}

}  // namespace kadrion
