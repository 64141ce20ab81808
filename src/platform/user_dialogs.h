#pragma once

#include <QDate>
#include <QString>
#include <optional>

class QWidget;

namespace kadrion {

// Every modal interaction with the user goes through this seam, so that tests can answer
// the program's questions from a script instead of blocking in a dialog's event loop.
class UserDialogs {
 public:
  virtual ~UserDialogs() = default;

  // A plain information box with an OK button.
  virtual void Information(QWidget* parent, const QString& text) = 0;

  // A Yes/No question; true only for Yes.
  virtual bool Question(QWidget* parent, const QString& text) = 0;

  // The calendar, starting at `start`; the date the user confirmed, or none.
  virtual std::optional<QDate> ChooseDate(QWidget* parent, const QDate& start) = 0;
};

// The program's own dialogs, with Qt's message boxes.
class QtUserDialogs : public UserDialogs {
 public:
  void Information(QWidget* parent, const QString& text) override;
  bool Question(QWidget* parent, const QString& text) override;
  std::optional<QDate> ChooseDate(QWidget* parent, const QDate& start) override;
};

}  // namespace kadrion
