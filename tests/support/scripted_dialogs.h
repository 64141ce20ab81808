#pragma once

#include <QDate>
#include <QList>
#include <QStringList>
#include <QTest>
#include <functional>
#include <tuple>
#include <utility>

#include "platform/user_dialogs.h"

namespace kadrion {

// Records every text the program shows and answers questions from a queue. A question nobody
// scripted fails the running test (and is answered No), so that no question goes unnoticed.
class ScriptedDialogs : public UserDialogs {
 public:
  void Information(QWidget*, const QString& text) override {
    shown.append(text);
    if (on_information) on_information(text);
  }
  bool Question(QWidget*, const QString& text) override {
    shown.append(text);
    if (on_question) on_question(text);
    if (answers.isEmpty()) {
      QTest::qFail(qPrintable(QStringLiteral("a question nobody scripted: ") + text), __FILE__, __LINE__);
      return false;
    }
    return answers.takeFirst();
  }

  std::optional<QDate> ChooseDate(QWidget*, const QDate& start) override {
    calendar_starts.append(start);
    return dates.isEmpty() ? std::nullopt : std::optional<QDate>(dates.takeFirst());
  }

  std::optional<QString> ChooseFolder(QWidget*, const QString&, const QString& caption = {}) override {
    folder_captions.append(caption);
    return folders.isEmpty() ? std::nullopt : std::optional<QString>(folders.takeFirst());
  }
  QStringList ChoosePictures(QWidget*) override {
    return pictures.isEmpty() ? QStringList() : pictures.takeFirst();
  }
  // The cover, background and sound choosers answer from their queues: a path, or none for a
  // cancelled chooser (also when the queue is empty).
  std::optional<QString> ChoosePicture(QWidget*) override { return TakeChoice(picture_choices); }
  std::optional<QString> ChooseSound(QWidget*) override { return TakeChoice(sound_choices); }
  std::optional<QString> ChooseDefaultCover(QWidget*) override { return TakeChoice(picture_choices); }
  // The font chooser answers from its queue: a font and colour, or cancelled when it is empty.
  bool ChooseFont(QWidget*, QFont& font, QColor& colour) override {
    font_starts.append({font, colour});
    if (font_choices.isEmpty()) return false;
    std::tie(font, colour) = font_choices.takeFirst();
    return true;
  }
  // Each run of a dialog is answered by the next script: it fills the dialog and returns the
  // result (QDialog::Rejected when none is left).
  int RunDialog(QDialog& dialog) override {
    return dialog_scripts.isEmpty() ? 0 : dialog_scripts.takeFirst()(dialog);
  }

  QStringList shown;
  std::function<void(const QString&)> on_information;  // runs while an information box would be up
  std::function<void(const QString&)> on_question;     // runs while a question would be up
  QList<std::optional<QString>> picture_choices;
  QList<std::optional<QString>> sound_choices;
  QList<std::pair<QFont, QColor>> font_choices;
  QList<std::pair<QFont, QColor>> font_starts;  // what the font chooser was opened on
  QList<bool> answers;                          // answers to the questions, in order
  QList<QDate> calendar_starts;
  QList<QDate> dates;  // dates the calendar returns, in order; cancelled when none is left
  QStringList folders;
  QStringList folder_captions;  // what each folder chooser was captioned (empty: its own caption)
  QList<QStringList> pictures;
  QList<std::function<int(QDialog&)>> dialog_scripts;

 private:
  static std::optional<QString> TakeChoice(QList<std::optional<QString>>& queue) {
    return queue.isEmpty() ? std::nullopt : queue.takeFirst();
  }
};

}  // namespace kadrion
