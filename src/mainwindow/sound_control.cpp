#include "mainwindow/sound_control.h"

#include <QFileInfo>
#include <QObject>
#include <QWidget>
#include <algorithm>

#include "common/off_thread.h"
#include "platform/media_player.h"
#include "platform/user_dialogs.h"
#include "session/album_session.h"
#include "session/options_in_effect.h"

namespace kadrion {
namespace {

// Touches the disk: off the interface thread only.
bool IsExistingFile(const QString& file) { return !file.isEmpty() && QFileInfo(file).isFile(); }

}  // namespace

SoundControl::SoundControl(const MainWindowParts& parts, QWidget& window)
    : session_(parts.session),
      options_(parts.options),
      dialogs_(parts.dialogs),
      music_(parts.music),
      sounds_(parts.sounds),
      window_(window) {}

void SoundControl::Connect(QObject* context) {
  QObject::connect(&music_, &MediaPlayer::Notify, context, [this] { MusicNotify(); });
  // Both switches (the main window's and the viewer's) go through the session.
  QObject::connect(&session_, &AlbumSession::SoundOnChanged, context, [this](bool on) {
    // The player holds a file name only once the file was found there.
    if (music_.FileName().isEmpty()) return;
    if (on) {
      music_.Play();
    } else {
      music_.Stop();
    }
  });
  QObject::connect(&sounds_, &MediaPlayer::PlayingChanged, context, [this](bool playing) {
    ducked_ = playing;
    UpdateMusicVolume();
  });
  // Told once the command that opened the file is done: a box opened in the middle of showing an
  // album would wait under the cover window, which stays on top until the album is shown.
  for (MediaPlayer* player : {&music_, &sounds_}) {
    QObject::connect(
        player, &MediaPlayer::Failed, context,
        [this](const QString& message) { dialogs_.Information(&window_, message); }, Qt::QueuedConnection);
  }
}

bool SoundControl::MayPlay() const { return session_.SoundOn() && !options_.SoundOnly; }

void SoundControl::WhenThere(const QString& file, Ticket& ticket, std::function<void()> play) {
  ++looks_;
  RunOffThread(
      &window_, [file] { return IsExistingFile(file); },
      [this, play = ticket.Guard([play = std::move(play)](bool there) {
        if (there) play();
      })](bool there) mutable {
        --looks_;
        play(there);
      });
}

void SoundControl::CloseMusic() {
  music_ticket_.MoveOn();
  music_.Close();
}

void SoundControl::StartAlbumMusic(const QString& music_file) {
  music_ticket_.MoveOn();
  if (music_file.isEmpty() || !MayPlay()) return;
  WhenThere(music_file, music_ticket_, [this, music_file] {
    music_.SetFileName(music_file);
    music_.Open();
    // Switched off while the file was looked at: it waits, loaded, for the switch.
    if (session_.SoundOn()) music_.Play();
  });
}

void SoundControl::StartPictureSound(const QString& sound_file) {
  StopPictureSound();
  if (sound_file.isEmpty() || !MayPlay()) return;
  WhenThere(sound_file, sound_ticket_, [this, sound_file] {
    sounds_.SetFileName(sound_file);
    sounds_.Open();
    sounds_.Play();
  });
}

void SoundControl::PlayPictureSound(const QString& file) {
  // The sound playing now goes on until the new one is found there.
  sound_ticket_.MoveOn();
  if (file.isEmpty()) return;
  WhenThere(file, sound_ticket_, [this, file] { sounds_.PlayFile(file); });
}

void SoundControl::StopPictureSound() {
  sound_ticket_.MoveOn();
  sounds_.Close();
}

void SoundControl::ToggleSound() { session_.SetSoundOn(!session_.SoundOn()); }

void SoundControl::MusicNotify() {
  if (options_.SongRound && music_.Position() == music_.Length()) music_.Play();
}

void SoundControl::ApplyOptions() {
  music_.SetAutoRewind(options_.SongRound);
  SetVolume(options_.Volume);
}

void SoundControl::SetVolume(int percent) {
  volume_ = std::clamp(percent, 0, 100);
  sounds_.SetVolume(volume_);
  UpdateMusicVolume();
}

void SoundControl::UpdateMusicVolume() { music_.SetVolume(ducked_ ? volume_ / 3 : volume_); }

}  // namespace kadrion
