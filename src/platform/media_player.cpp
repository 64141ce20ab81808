#include "platform/media_player.h"

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QUrl>

namespace kadrion {

struct QtMediaPlayer::Backend {
  QMediaPlayer player;
  QAudioOutput output;
  Backend() { player.setAudioOutput(&output); }
};

QtMediaPlayer::QtMediaPlayer() = default;
QtMediaPlayer::~QtMediaPlayer() = default;

void QtMediaPlayer::Play(const QString& file) {
  if (!backend_) backend_ = std::make_unique<Backend>();
  backend_->player.stop();
  backend_->player.setSource(QUrl::fromLocalFile(file));
  backend_->player.play();
}

void QtMediaPlayer::Close() {
  if (!backend_) return;
  backend_->player.stop();
  backend_->player.setSource(QUrl());
}

}  // namespace kadrion
