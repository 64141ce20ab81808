#pragma once

#include <QString>
#include <memory>

namespace kadrion {

// A player of one sound at a time: the album's music or a picture's sound. The program uses the
// Qt implementation; tests hand in one that records what it was asked to do.
class MediaPlayer {
 public:
  virtual ~MediaPlayer() = default;

  // Takes `file`, opens it and starts playing it from the beginning. A file that cannot be played
  // is not an error of the caller's command: the player stays silent.
  virtual void Play(const QString& file) = 0;
  // Stops playing and lets go of the file.
  virtual void Close() = 0;
};

// Plays through Qt Multimedia to the default audio output. Nothing of the media system is started
// before the first sound.
class QtMediaPlayer : public MediaPlayer {
 public:
  QtMediaPlayer();
  ~QtMediaPlayer() override;

  void Play(const QString& file) override;
  void Close() override;

 private:
  struct Backend;
  std::unique_ptr<Backend> backend_;
};

}  // namespace kadrion
