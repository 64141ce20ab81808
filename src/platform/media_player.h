#pragma once

#include <QObject>
#include <QString>
#include <atomic>
#include <memory>

class QThread;

namespace kadrion {

// A player of one sound at a time: the album's music or a picture's sound, with the operations
// of a media device (close, file name, open, play, stop, position, length, automatic rewind) and
// a notification when it has played to the end. The program uses the Qt implementation; tests
// hand in one that records what it was asked to do.
class MediaPlayer : public QObject {
  Q_OBJECT

 public:
  // Stops playing and lets go of the file; the file name is forgotten with it.
  virtual void Close() = 0;
  // The file the next Open takes.
  virtual void SetFileName(const QString& file) = 0;
  virtual QString FileName() const = 0;
  // Opens the named file. One that cannot be played (missing, empty, not a sound, of a kind the
  // media system cannot decode) is reported once by Failed, now or when the media system finds
  // out; the player then stays silent until another file is opened.
  virtual void Open() = 0;
  // Plays from the current position (opening the named file first when it is not open); with
  // automatic rewind on and the position at the end, from the start.
  virtual void Play() = 0;
  // Stops playing and keeps the position.
  virtual void Stop() = 0;
  // Where the sound is and how long it is, in milliseconds; at the end Position() == Length().
  virtual qint64 Position() const = 0;
  virtual qint64 Length() const = 0;
  virtual void SetAutoRewind(bool on) = 0;
  // Loudness in percent, 0..100, as a user hears it (not the linear amplitude).
  virtual void SetVolume(int percent) = 0;

  // Close, take `file`, open it and play it.
  void PlayFile(const QString& file) {
    Close();
    SetFileName(file);
    Open();
    Play();
  }

 signals:
  // Played to the end.
  void Notify();
  // The file cannot be played; `message` (in Russian) names it and says why.
  void Failed(const QString& message);
  // The player started or ceased to make sound (played to the end, stopped, closed or failed).
  void PlayingChanged(bool playing);
};

class MediaWorker;

// Plays through Qt Multimedia to the default audio output. Every call into the media system and
// every look at the file happens on a thread of the player's own (a sound may lie on a slow or hung
// disk, and the media system reads it when it is given the file), so no operation here waits for the
// disk: Open's failures, the end and the playing state come back from that thread as the signals of
// MediaPlayer, on the thread that made the player, and Position() and Length() answer from what it
// last told. An answer about a file closed or replaced since is dropped. Nothing of the media system
// is started before the first sound.
class QtMediaPlayer : public MediaPlayer {
  Q_OBJECT

 public:
  QtMediaPlayer();
  // Gives the media thread a second at most to let go of the media system; one stuck on a disk is
  // not waited for: it is let go, and ends by itself (with what it owns) when the disk answers.
  ~QtMediaPlayer() override;

  void Close() override;
  void SetFileName(const QString& file) override;
  QString FileName() const override { return file_; }
  void Open() override;
  void Play() override;
  void Stop() override;
  qint64 Position() const override;
  qint64 Length() const override;
  void SetAutoRewind(bool on) override { auto_rewind_ = on; }
  void SetVolume(int percent) override;

 private:
  void StartThread();
  // Runs `call` on the media thread with the media worker.
  template <typename Call>
  void Post(Call&& call);
  quint64 Generation() const { return generation_->load(); }
  bool Current(quint64 generation) const { return open_ && generation == Generation(); }
  void Report(const QString& reason);
  void SetPlaying(bool playing);

  QThread* thread_ = nullptr;      // deleted by the destructor, or by itself when it ends later
  MediaWorker* worker_ = nullptr;  // lives on thread_, deleted there when it finishes
  // Moved on by every Open and Close: what the media thread says about an earlier one is dropped,
  // and an Open it reaches after a later one was asked for is skipped (it reads this too).
  std::shared_ptr<std::atomic<quint64>> generation_ = std::make_shared<std::atomic<quint64>>(0);
  QString file_;
  bool open_ = false;
  bool failed_ = false;  // the open file was reported as unplayable
  bool at_end_ = false;
  bool auto_rewind_ = false;
  bool playing_ = false;
  int volume_ = 50;
  qint64 position_ = 0;
  qint64 length_ = 0;
};

}  // namespace kadrion
