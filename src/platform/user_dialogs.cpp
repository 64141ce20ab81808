#include "platform/user_dialogs.h"

#include <QMessageBox>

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

}  // namespace kadrion
