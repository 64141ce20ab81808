#pragma once

#include <QString>
#include <QStringList>

#include "platform/media_player.h"

namespace kadrion {

// A player that plays nothing and writes down what it was asked: "play <file>" or "close".
class RecordingPlayer : public MediaPlayer {
 public:
  void Play(const QString& file) override { calls.append(QStringLiteral("play ") + file); }
  void Close() override { calls.append(QStringLiteral("close")); }

  QStringList calls;
};

}  // namespace kadrion
