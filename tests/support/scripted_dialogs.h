#pragma once

#include <QDate>
#include <QList>
#include <QQueue>
#include <QStringList>

#include "platform/user_dialogs.h"

namespace kadrion {

// Records every text the program shows and answers questions from a queue (No when empty).
class ScriptedDialogs : public UserDialogs {
 public:
  void Information(QWidget*, const QString& text) override { shown.append(text); }
  bool Question(QWidget*, const QString& text) override {
    shown.append(text);
    return answers.isEmpty() ? false : answers.dequeue();
  }

  std::optional<QDate> ChooseDate(QWidget*, const QDate& start) override {
    calendar_starts.append(start);
    return dates.isEmpty() ? std::nullopt : std::optional<QDate>(dates.dequeue());
  }

  QStringList shown;
  QQueue<bool> answers;
  QList<QDate> calendar_starts;
  QQueue<QDate> dates;
};

}  // namespace kadrion
