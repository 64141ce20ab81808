#include "platform/media_player.h"

#include <QAudio>
#include <QAudioOutput>
#include <QFileInfo>
#include <QMediaPlayer>
#include <QTimer>
#include <QUrl>
#include <algorithm>

namespace kadrion {

struct QtMediaPlayer::Backend {
  QMediaPlayer player;
  QAudioOutput output;
  Backend() { player.setAudioOutput(&output); }
};

QtMediaPlayer::QtMediaPlayer() = default;
QtMediaPlayer::~QtMediaPlayer() = default;

void QtMediaPlayer::MakeBackend() {
  if (backend_) return;
  backend_ = std::make_unique<Backend>();
  SetVolume(volume_);
  QMediaPlayer& player = backend_->player;
  connect(&player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
    if (!open_) return;
    if (status == QMediaPlayer::EndOfMedia) {
      at_end_ = true;
      SetPlaying(false);
      emit Notify();
    } else if (status == QMediaPlayer::InvalidMedia) {
      Report(QStringLiteral("это не звук или звук такого вида не воспроизводится"));
    }
  });
  connect(&player, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error error, const QString&) {
    if (!open_) return;
    switch (error) {
      case QMediaPlayer::NoError:
        return;
      case QMediaPlayer::FormatError:
        Report(QStringLiteral("звук такого вида не воспроизводится"));
        return;
      case QMediaPlayer::AccessDeniedError:
        Report(QStringLiteral("нет доступа к файлу"));
        return;
      case QMediaPlayer::ResourceError:
        Report(QStringLiteral("это не звук, или он повреждён, или нет устройства, чтобы его воспроизвести"));
        return;
      default:
        Report(QStringLiteral("ошибка воспроизведения"));
        return;
    }
  });
  connect(&player, &QMediaPlayer::playbackStateChanged, this, [this](QMediaPlayer::PlaybackState state) {
    SetPlaying(open_ && !failed_ && state == QMediaPlayer::PlayingState);
  });
}

void QtMediaPlayer::SetPlaying(bool playing) {
  if (playing == playing_) return;
  playing_ = playing;
  emit PlayingChanged(playing);
}

void QtMediaPlayer::Report(const QString& reason) {
  SetPlaying(false);
  if (failed_) return;
  failed_ = true;
  if (backend_) backend_->player.stop();
  emit Failed(QStringLiteral("Не удаётся воспроизвести «%1»: %2.").arg(file_, reason));
}

void QtMediaPlayer::Close() {
  open_ = false;
  failed_ = false;
  at_end_ = false;
  file_.clear();
  if (backend_) {
    backend_->player.stop();
    backend_->player.setSource(QUrl());
  }
  SetPlaying(false);
}

void QtMediaPlayer::SetFileName(const QString& file) { file_ = file; }

void QtMediaPlayer::Open() {
  if (file_.isEmpty()) return;
  MakeBackend();
  open_ = true;
  failed_ = false;
  at_end_ = false;
  backend_->player.stop();
  const QFileInfo info(file_);
  if (!info.exists()) {
    Report(QStringLiteral("файла нет"));
    return;
  }
  if (!info.isFile() || !info.isReadable()) {
    Report(QStringLiteral("файл не читается"));
    return;
  }
  if (info.size() == 0) {
    Report(QStringLiteral("файл пуст"));
    return;
  }
  backend_->player.setSource(QUrl::fromLocalFile(info.absoluteFilePath()));
}

void QtMediaPlayer::Play() {
  if (!open_) Open();
  if (!open_ || failed_) return;
  if (at_end_) {
    if (!auto_rewind_) {
      // Nothing is left to play: the end is reached at once.
      QTimer::singleShot(0, this, [this] {
        if (open_ && at_end_) emit Notify();
      });
      return;
    }
    at_end_ = false;
    backend_->player.setPosition(0);
  }
  backend_->player.play();
}

void QtMediaPlayer::Stop() {
  if (open_ && backend_) backend_->player.pause();
}

qint64 QtMediaPlayer::Length() const { return open_ && backend_ ? backend_->player.duration() : 0; }

qint64 QtMediaPlayer::Position() const {
  if (!open_ || !backend_) return 0;
  return at_end_ ? Length() : std::min(backend_->player.position(), Length());
}

void QtMediaPlayer::SetVolume(int percent) {
  volume_ = std::clamp(percent, 0, 100);
  if (!backend_) return;
  backend_->output.setVolume(static_cast<float>(
      QAudio::convertVolume(volume_ / 100.0, QAudio::LogarithmicVolumeScale, QAudio::LinearVolumeScale)));
}

}  // namespace kadrion
