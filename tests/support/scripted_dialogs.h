#pragma once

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

  QStringList shown;
  QQueue<bool> answers;
};

}  // namespace kadrion
