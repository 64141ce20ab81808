#pragma once

#include <QString>
#include <QStringList>

#include "platform/media_player.h"

namespace kadrion {

// A player that plays nothing and writes down the operations it was asked for, in order:
// "close", "file <name>", "open", "play", "stop". Its position, length, automatic rewind and
// volume are fields a test reads and sets; Finish() plays it to the end.
class RecordingPlayer : public MediaPlayer {
 public:
  // The operations of PlayFile(file).
  static QStringList Played(const QString& file) { return {"close", "file " + file, "open", "play"}; }

  void Close() override {
    calls.append(QStringLiteral("close"));
    file_name.clear();
    SetPlaying(false);
  }
  void SetFileName(const QString& file) override {
    calls.append(QStringLiteral("file ") + file);
    file_name = file;
  }
  QString FileName() const override { return file_name; }
  void Open() override {
    calls.append(QStringLiteral("open"));
    position = 0;
  }
  void Play() override {
    calls.append(QStringLiteral("play"));
    if (auto_rewind && position == length) position = 0;
    SetPlaying(!file_name.isEmpty());
  }
  void Stop() override {
    calls.append(QStringLiteral("stop"));
    SetPlaying(false);
  }
  qint64 Position() const override { return position; }
  qint64 Length() const override { return length; }
  void SetAutoRewind(bool on) override { auto_rewind = on; }
  void SetVolume(int percent) override { volume = percent; }

  // The sound has played to its end.
  void Finish() {
    position = length;
    SetPlaying(false);
    emit Notify();
  }
  void SetPlaying(bool now) {
    if (now == playing) return;
    playing = now;
    emit PlayingChanged(now);
  }

  QStringList calls;
  QString file_name;
  qint64 position = 0;
  qint64 length = 1000;
  bool auto_rewind = false;
  bool playing = false;
  int volume = -1;  // none set yet
};

}  // namespace kadrion
