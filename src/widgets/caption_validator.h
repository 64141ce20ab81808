#pragma once

#include <QString>
#include <QValidator>
#include <functional>
#include <utility>

#include "session/pending_captions.h"

namespace kadrion {

// What the user types, pastes or drops into a caption edit (of the main window or the viewer)
// stays one line and within what the database can store: a change that would pass the limit is
// refused whole (the edit then says inputRejected), never cut. `stored` gives the text as it would
// be stored. The program's own texts pass untouched while `bypass` is set.
class CaptionValidator : public QValidator {
 public:
  CaptionValidator(std::function<QString(const QString&)> stored, const bool& bypass, QObject* parent)
      : QValidator(parent), stored_(std::move(stored)), bypass_(bypass) {}

  State validate(QString& input, int&) const override {
    if (bypass_) return Acceptable;
    input = OneLineText(input);
    return stored_(input).size() > kCaptionLimit ? Invalid : Acceptable;
  }

 private:
  std::function<QString(const QString&)> stored_;
  const bool& bypass_;
};

}  // namespace kadrion
