#include "platform/media_player.h"

#include <QAudio>
#include <QAudioOutput>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QMediaPlayer>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <atomic>
#include <memory>

namespace kadrion {

namespace {

// How long the end of a player waits for its media thread to let go of the media system (a few
// milliseconds as a rule; up to a second after a file the media system refused, or on a slow disk);
// a thread still busy by then is stuck on a disk and is left to end by itself.
constexpr int kLetGoMs = 1000;

float LinearVolume(int percent) {
  return static_cast<float>(
      QAudio::convertVolume(percent / 100.0, QAudio::LogarithmicVolumeScale, QAudio::LinearVolumeScale));
}

// Why the file `info` names cannot be given to the media system, in the user's words; empty when it
// can. Touches the disk.
QString FileTrouble(const QFileInfo& info) {
  if (!info.exists()) return QStringLiteral("файла нет");
  if (!info.isFile() || !info.isReadable()) return QStringLiteral("файл не читается");
  if (info.size() == 0) return QStringLiteral("файл пуст");
  return {};
}

}  // namespace

// The media system's side of a QtMediaPlayer: made by the player, moved to the player's own thread
// and called there only; it makes the media system's objects there at the first Open. Each of its
// reports carries the number of the Open or Close it is about.
class MediaWorker : public QObject {
  Q_OBJECT

 public:
  explicit MediaWorker(std::shared_ptr<const std::atomic<quint64>> latest) : latest_(std::move(latest)) {}

  void Open(quint64 generation, const QString& file, int volume) {
    generation_ = generation;
    loaded_ = false;
    // A file replaced before its turn came (sounds stepped through on a slow disk) is not read at all.
    if (Replaced(generation)) return;
    MakeMedia(volume);
    media_->player.stop();
    const QFileInfo info(file);
    const QString trouble = FileTrouble(info);
    if (Replaced(generation)) return;
    if (!trouble.isEmpty()) {
      emit Trouble(generation, trouble);
      return;
    }
    loaded_ = true;
    media_->player.setSource(QUrl::fromLocalFile(info.absoluteFilePath()));
  }
  void Close(quint64 generation) {
    generation_ = generation;
    loaded_ = false;
    if (!media_) return;
    media_->player.stop();
    media_->player.setSource(QUrl());
  }
  void Play(quint64 generation, bool from_start) {
    if (generation != generation_ || !loaded_) return;
    if (from_start) media_->player.setPosition(0);
    media_->player.play();
  }
  void Pause(quint64 generation) {
    if (generation == generation_ && loaded_) media_->player.pause();
  }
  // After a failure: silent until the next Open.
  void Silence(quint64 generation) {
    if (generation != generation_ || !loaded_) return;
    loaded_ = false;
    media_->player.stop();
  }
  void SetVolume(int percent) {
    if (media_) media_->output.setVolume(LinearVolume(percent));
  }

 signals:
  void Trouble(quint64 generation, const QString& reason);
  void Ended(quint64 generation);
  void PlayingChanged(quint64 generation, bool playing);
  void PositionChanged(quint64 generation, qint64 ms);
  void LengthChanged(quint64 generation, qint64 ms);

 private:
  bool Replaced(quint64 generation) const { return generation != latest_->load(); }

  struct Media {
    QAudioOutput output;
    QMediaPlayer player;
    Media() { player.setAudioOutput(&output); }
  };

  void MakeMedia(int volume) {
    if (media_) return;
    media_ = std::make_unique<Media>();
    SetVolume(volume);
    QMediaPlayer& player = media_->player;
    connect(&player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
      if (!loaded_) return;
      if (status == QMediaPlayer::EndOfMedia) {
        emit Ended(generation_);
      } else if (status == QMediaPlayer::InvalidMedia) {
        emit Trouble(generation_, QStringLiteral("это не звук или звук такого вида не воспроизводится"));
      }
    });
    connect(&player, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error error, const QString&) {
      if (!loaded_) return;
      switch (error) {
        case QMediaPlayer::NoError:
          return;
        case QMediaPlayer::FormatError:
          emit Trouble(generation_, QStringLiteral("звук такого вида не воспроизводится"));
          return;
        case QMediaPlayer::AccessDeniedError:
          emit Trouble(generation_, QStringLiteral("нет доступа к файлу"));
          return;
        case QMediaPlayer::ResourceError:
          emit Trouble(
              generation_,
              QStringLiteral("это не звук, или он повреждён, или нет устройства, чтобы его воспроизвести"));
          return;
        default:
          emit Trouble(generation_, QStringLiteral("ошибка воспроизведения"));
          return;
      }
    });
    connect(&player, &QMediaPlayer::playbackStateChanged, this, [this](QMediaPlayer::PlaybackState state) {
      emit PlayingChanged(generation_, loaded_ && state == QMediaPlayer::PlayingState);
    });
    connect(&player, &QMediaPlayer::positionChanged, this,
            [this](qint64 ms) { emit PositionChanged(generation_, ms); });
    connect(&player, &QMediaPlayer::durationChanged, this,
            [this](qint64 ms) { emit LengthChanged(generation_, ms); });
  }

  // Destroyed before the worker, on its thread: the player goes before the output it plays to.
  std::unique_ptr<Media> media_;
  std::shared_ptr<const std::atomic<quint64>> latest_;  // the player's generation, as it moves on
  quint64 generation_ = 0;
  bool loaded_ = false;  // the file of generation_ was handed to the media system
};

QtMediaPlayer::QtMediaPlayer() = default;

QtMediaPlayer::~QtMediaPlayer() {
  if (!thread_) return;
  // The worker goes with the thread's end (see StartThread); what it still says reaches no one.
  thread_->quit();
  if (thread_->wait(QDeadlineTimer(kLetGoMs))) delete thread_;
}

void QtMediaPlayer::StartThread() {
  if (thread_) return;
  thread_ = new QThread;
  thread_->setObjectName(QStringLiteral("kadrion-media"));
  worker_ = new MediaWorker(generation_);
  worker_->moveToThread(thread_);
  // Both are let go at the thread's end, whenever that comes: the worker on its own thread, the
  // thread object later on this one (or never, when this thread's event loop is gone by then).
  connect(thread_, &QThread::finished, worker_, &QObject::deleteLater);
  connect(thread_, &QThread::finished, thread_, &QObject::deleteLater);

  connect(worker_, &MediaWorker::Trouble, this, [this](quint64 generation, const QString& reason) {
    if (Current(generation)) Report(reason);
  });
  connect(worker_, &MediaWorker::Ended, this, [this](quint64 generation) {
    if (!Current(generation)) return;
    at_end_ = true;
    SetPlaying(false);
    emit Notify();
  });
  connect(worker_, &MediaWorker::PlayingChanged, this, [this](quint64 generation, bool playing) {
    SetPlaying(Current(generation) && !failed_ && playing);
  });
  connect(worker_, &MediaWorker::PositionChanged, this, [this](quint64 generation, qint64 ms) {
    if (Current(generation)) position_ = ms;
  });
  connect(worker_, &MediaWorker::LengthChanged, this, [this](quint64 generation, qint64 ms) {
    if (Current(generation)) length_ = ms;
  });
  thread_->start();
}

template <typename Call>
void QtMediaPlayer::Post(Call&& call) {
  QMetaObject::invokeMethod(
      worker_, [worker = worker_, call = std::forward<Call>(call)] { call(*worker); }, Qt::QueuedConnection);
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
  Post([generation = Generation()](MediaWorker& worker) { worker.Silence(generation); });
  emit Failed(QStringLiteral("Не удаётся воспроизвести «%1»: %2.").arg(file_, reason));
}

void QtMediaPlayer::Close() {
  generation_->fetch_add(1);
  open_ = false;
  failed_ = false;
  at_end_ = false;
  position_ = 0;
  length_ = 0;
  file_.clear();
  if (thread_) Post([generation = Generation()](MediaWorker& worker) { worker.Close(generation); });
  SetPlaying(false);
}

void QtMediaPlayer::SetFileName(const QString& file) { file_ = file; }

void QtMediaPlayer::Open() {
  if (file_.isEmpty()) return;
  StartThread();
  generation_->fetch_add(1);
  open_ = true;
  failed_ = false;
  at_end_ = false;
  position_ = 0;
  length_ = 0;
  SetPlaying(false);
  Post([generation = Generation(), file = file_, volume = volume_](MediaWorker& worker) {
    worker.Open(generation, file, volume);
  });
}

void QtMediaPlayer::Play() {
  if (!open_) Open();
  if (!open_ || failed_) return;
  bool from_start = false;
  if (at_end_) {
    if (!auto_rewind_) {
      // Nothing is left to play: the end is reached at once.
      QTimer::singleShot(0, this, [this, generation = Generation()] {
        if (Current(generation) && at_end_) emit Notify();
      });
      return;
    }
    at_end_ = false;
    position_ = 0;
    from_start = true;
  }
  Post([generation = Generation(), from_start](MediaWorker& worker) { worker.Play(generation, from_start); });
}

void QtMediaPlayer::Stop() {
  if (open_) Post([generation = Generation()](MediaWorker& worker) { worker.Pause(generation); });
}

qint64 QtMediaPlayer::Length() const { return open_ ? length_ : 0; }

qint64 QtMediaPlayer::Position() const {
  if (!open_) return 0;
  return at_end_ ? Length() : std::min(position_, Length());
}

void QtMediaPlayer::SetVolume(int percent) {
  volume_ = std::clamp(percent, 0, 100);
  if (thread_) Post([volume = volume_](MediaWorker& worker) { worker.SetVolume(volume); });
}

}  // namespace kadrion

#include "media_player.moc"
