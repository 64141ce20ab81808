#pragma once

#include <QStringList>
#include <deque>

#include "session/caption_flow.h"

namespace kadrion {

// A caption surface without a window: its edits are a value, its questions are answered from a
// queue (Yes when it is empty) and what it was told is kept.
class FakeSurface : public CaptionSurface {
 public:
  PendingCaptions& Pending() override { return pending; }
  CaptionTexts EditedTexts() const override { return edits; }
  void ShowPending() override { edits = pending.Shown(); }
  bool Ask(const QString& question) override {
    asked << question;
    if (answers.empty()) return true;
    const bool answer = answers.front();
    answers.pop_front();
    return answer;
  }
  void Tell(const QString& message) override { told << message; }
  void Report(const std::exception_ptr&) override { told << QStringLiteral("report"); }

  // The surface shows picture `number` of album `key` titled `title`.
  void Open(int key, int number, const QString& path, const QString& title) {
    pending.Load(key, number, path, {title, {}, {}}, false);
    ShowPending();
  }
  void Type(const QString& title) {
    edits.Title = title;
    pending.SetCaptionsDirty(true);
  }

  PendingCaptions pending;
  CaptionTexts edits;
  std::deque<bool> answers;
  QStringList asked;
  QStringList told;
};

}  // namespace kadrion
