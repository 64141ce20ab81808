#pragma once

#include <QDate>
#include <QList>
#include <QStringList>

#include "platform/user_dialogs.h"

namespace kadrion {

// Records every text the program shows and answers questions from a queue (No when empty).
class ScriptedDialogs : public UserDialogs {
 public:
  void Information(QWidget*, const QString& text) override { shown.append(text); }
  bool Question(QWidget*, const QString& text) override {
    shown.append(text);
    return answers.isEmpty() ? false : answers.takeFirst();
  }

  std::optional<QDate> ChooseDate(QWidget*, const QDate& start) override {
    calendar_starts.append(start);
    return dates.isEmpty() ? std::nullopt : std::optional<QDate>(dates.takeFirst());
  }

  QStringList shown;
  QList<bool> answers;  // answers to the questions, in order; No when none is left
  QList<QDate> calendar_starts;
  QList<QDate> dates;  // dates the calendar returns, in order; cancelled when none is left
};

}  // namespace kadrion
