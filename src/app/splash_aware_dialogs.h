#pragma once

#include <QPointer>
#include <QWidget>

#include "platform/user_dialogs.h"

namespace kadrion {

// Passes every modal interaction on to `inner`, closing the splash window first: the splash
// stays on top of everything, so a start-up message opened under it could not be read.
class SplashAwareDialogs : public UserDialogs {
 public:
  explicit SplashAwareDialogs(UserDialogs& inner) : inner_(inner) {}

  // The splash window to close before the next modal box; it may be gone by then.
  void SetSplash(QWidget* splash) { splash_ = splash; }

  void Information(QWidget* parent, const QString& text) override;
  bool Question(QWidget* parent, const QString& text) override;
  std::optional<QDate> ChooseDate(QWidget* parent, const QDate& start) override;
  std::optional<QString> ChooseFolder(QWidget* parent, const QString& start,
                                      const QString& caption = {}) override;
  QStringList ChoosePictures(QWidget* parent) override;
  std::optional<QString> ChoosePicture(QWidget* parent) override;
  std::optional<QString> ChooseSound(QWidget* parent) override;
  std::optional<QString> ChooseDefaultCover(QWidget* parent) override;
  bool ChooseFont(QWidget* parent, QFont& font, QColor& colour) override;
  int RunDialog(QDialog& dialog) override;

 private:
  void CloseSplash();

  UserDialogs& inner_;
  QPointer<QWidget> splash_;
};

}  // namespace kadrion
