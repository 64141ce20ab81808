#pragma once

#include <QString>
#include <functional>

#include "common/off_thread.h"
#include "mainwindow/window_parts.h"

class QObject;

namespace kadrion {

// The album's music (MPlayer) and the pictures' sounds (MP): what starts and stops them, the
// sound switch, the music's looping and the volume. While a picture's sound plays, the music
// keeps on at a third of its volume. No widget of its own; a player's failure is told in one
// message naming the file. Whether a music or sound file is there is looked at off the interface
// thread (it may lie on a slow or hung disk); the answer is acted on only while it is still wanted:
// a later album, picture or stop makes it void, and a file not there plays nothing, silently.
class SoundControl {
 public:
  SoundControl(const MainWindowParts& parts, QWidget& window);

  // The players' notifications and failures, and the sound switch; `context` ends the connections.
  void Connect(QObject* context);

  // An album is being shown: CloseMusic() stops the music, then `music_file` plays when it
  // exists, the sound is on and not kept for the viewer (the switch, when the file has been found
  // there, decides whether it plays at once).
  void CloseMusic();
  void StartAlbumMusic(const QString& music_file);
  // A cell was selected: the previous picture's sound stops, and `sound_file` plays on the same
  // conditions.
  void StartPictureSound(const QString& sound_file);
  // The viewer's picture sound: plays `file` when it exists, whatever the switch says.
  void PlayPictureSound(const QString& file);
  void StopPictureSound();
  // The sound switch (SpeedButton6Click): the music follows it, the pictures' sounds do not.
  void ToggleSound();
  // The music played to its end (MPlayerNotify): with SongRound it starts again.
  void MusicNotify();
  // SongRound and the volume of the options in effect.
  void ApplyOptions();
  // Loudness of both players in percent (the settings dialog's slider).
  void SetVolume(int percent);
  int Volume() const { return volume_; }
  // True while a look at a file is under way (a disk that hangs keeps it so).
  bool Looking() const { return looks_ > 0; }

 private:
  bool MayPlay() const;
  // Looks whether `file` is there off this thread; `play` runs here once it is, unless `ticket`
  // has moved on by then.
  void WhenThere(const QString& file, Ticket& ticket, std::function<void()> play);
  void UpdateMusicVolume();

  AlbumSession& session_;
  const OptionsInEffect& options_;
  UserDialogs& dialogs_;
  MediaPlayer& music_;
  MediaPlayer& sounds_;
  QWidget& window_;
  int volume_ = 50;
  bool ducked_ = false;
  // Moved on by every start or stop of their player, so that an older look's answer is dropped.
  Ticket music_ticket_;
  Ticket sound_ticket_;
  int looks_ = 0;
};

}  // namespace kadrion
