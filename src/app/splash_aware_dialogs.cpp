/*
 * Closes the splash window before every modal interaction, then hands the same arguments to the
 * wrapped dialogs and returns their result unchanged. The splash is held through a QPointer, so a
 * splash that was never set or has since been destroyed reads as null and is skipped. Because each
 * method closes the splash first, any modal box reached through this object appears after the
 * splash is closed.
 */
#include "app/splash_aware_dialogs.h"

namespace kadrion {

void SplashAwareDialogs::CloseSplash() {
  // Both checks are needed: the pointer may have gone null, and a splash already hidden needs no
  // close.
  if (splash_ != nullptr && splash_->isVisible()) splash_->close();
}

void SplashAwareDialogs::Information(QWidget* parent, const QString& text) {
  CloseSplash();
  inner_.Information(parent, text);
}

bool SplashAwareDialogs::Question(QWidget* parent, const QString& text) {
  CloseSplash();
  return inner_.Question(parent, text);
}

std::optional<QDate> SplashAwareDialogs::ChooseDate(QWidget* parent, const QDate& start) {
  CloseSplash();
  return inner_.ChooseDate(parent, start);
}

std::optional<QString> SplashAwareDialogs::ChooseFolder(QWidget* parent, const QString& start,
                                                        const QString& caption) {
  CloseSplash();
  return inner_.ChooseFolder(parent, start, caption);
}

QStringList SplashAwareDialogs::ChoosePictures(QWidget* parent) {
  CloseSplash();
  return inner_.ChoosePictures(parent);
}

std::optional<QString> SplashAwareDialogs::ChoosePicture(QWidget* parent) {
  CloseSplash();
  return inner_.ChoosePicture(parent);
}

std::optional<QString> SplashAwareDialogs::ChooseSound(QWidget* parent) {
  CloseSplash();
  return inner_.ChooseSound(parent);
}

std::optional<QString> SplashAwareDialogs::ChooseDefaultCover(QWidget* parent) {
  CloseSplash();
  return inner_.ChooseDefaultCover(parent);
}

bool SplashAwareDialogs::ChooseFont(QWidget* parent, QFont& font, QColor& colour) {
  CloseSplash();
  return inner_.ChooseFont(parent, font, colour);
}

// Caller-built dialogs go through the same step, so they too come up after the splash has been
// closed.
int SplashAwareDialogs::RunDialog(QDialog& dialog) {
  CloseSplash();
  return inner_.RunDialog(dialog);
}

}  // namespace kadrion
