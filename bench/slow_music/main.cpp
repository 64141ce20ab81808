// How long the interface thread stalls while the album's music starts from a slow disk (a NAS, a USB
// disk that spins up): a WAV file behind the slow-disk harness, where every file operation first
// waits 20 ms, then 50 ms, given to the program's player as ShowAlbum gives it (PlayFile), then
// closed. A heartbeat timer on the interface thread fires every 5 ms; the longest gap between two
// beats is how long the window could not answer. It prints one "name: value" per line:
//   music_<latency>ms_play_file_call_ms      how long the PlayFile call itself took
//   music_<latency>ms_max_stall_ms           the longest gap between heartbeats from PlayFile until
//                                            the player plays (or fails, or 10 s pass), then Close
//   music_<latency>ms_until_playing_ms       from PlayFile until the player says it plays (-1: never;
//                                            there is no audio output here, or the file failed)
//   music_<latency>ms_interface_thread_disk_operations   what the interface thread asked of the
//                                            disk meanwhile (goal: 0)
// `--latency MS` runs one latency only. Needs /dev/fuse and root to mount the disk; says why and
// ends without figures where it cannot.

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QtEndian>
#include <cstdio>
#include <optional>
#include <vector>

#include "platform/media_player.h"
#include "support/heartbeat.h"
#include "support/measure.h"
#include "support/slow_disk.h"

namespace kadrion {
namespace {

constexpr qint64 kWaitLimitMs = 10'000;

// A mono 16-bit WAV of `seconds` of a quiet square tone at 8000 samples a second.
QByteArray Wave(int seconds) {
  const quint32 rate = 8000;
  QByteArray data(static_cast<qsizetype>(rate * 2 * static_cast<quint32>(seconds)), 0);
  for (qsizetype i = 0; i + 1 < data.size(); i += 2)
    qToLittleEndian<qint16>((i / 18) % 2 ? 600 : -600, &data[i]);
  QByteArray header(44, 0);
  char* h = header.data();
  memcpy(h, "RIFF", 4);
  qToLittleEndian<quint32>(36 + static_cast<quint32>(data.size()), h + 4);
  memcpy(h + 8, "WAVEfmt ", 8);
  qToLittleEndian<quint32>(16, h + 16);
  qToLittleEndian<quint16>(1, h + 20);
  qToLittleEndian<quint16>(1, h + 22);
  qToLittleEndian<quint32>(rate, h + 24);
  qToLittleEndian<quint32>(rate * 2, h + 28);
  qToLittleEndian<quint16>(2, h + 32);
  qToLittleEndian<quint16>(16, h + 34);
  memcpy(h + 36, "data", 4);
  qToLittleEndian<quint32>(static_cast<quint32>(data.size()), h + 40);
  return header + data;
}

void Print(int latency, const char* name, double value) {
  std::printf("music_%dms_%s: %.1f\n", latency, name, value);
  std::fflush(stdout);
}

bool RunLatency(int latency) {
  SlowDisk disk;
  if (!disk.Mounted()) return false;
  QFile file(disk.Source() + QStringLiteral("/music.wav"));
  if (!file.open(QIODevice::WriteOnly) || file.write(Wave(3)) <= 0) return false;
  file.close();
  QtMediaPlayer player;
  bool playing = false;
  bool failed = false;
  QObject::connect(&player, &MediaPlayer::PlayingChanged, [&](bool now) { playing = playing || now; });
  QObject::connect(&player, &MediaPlayer::Failed, [&](const QString& message) {
    failed = true;
    std::fprintf(stderr, "%s\n", qPrintable(message));
  });
  disk.SetDelay(latency);
  disk.WatchThisThread();
  Heartbeat heartbeat;
  QElapsedTimer clock;
  clock.start();
  player.PlayFile(disk.Path(QStringLiteral("music.wav")));
  const double call_ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
  bench::RunUntilEachMs([&] { return playing || failed; }, kWaitLimitMs);
  const double until_playing_ms = playing ? static_cast<double>(clock.nsecsElapsed()) / 1e6 : -1;
  player.Close();
  bench::RunFor(10);  // two beats of the heartbeat
  Print(latency, "play_file_call_ms", call_ms);
  Print(latency, "max_stall_ms", static_cast<double>(heartbeat.LongestMs()));
  Print(latency, "until_playing_ms", until_playing_ms);
  Print(latency, "interface_thread_disk_operations", static_cast<double>(disk.Counted().watched_operations));
  return true;
}

}  // namespace
}  // namespace kadrion

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  std::vector<int> latencies{20, 50};
  const QStringList args = QCoreApplication::arguments();
  if (const qsizetype at = args.indexOf(QStringLiteral("--latency")); at >= 0 && at + 1 < args.size())
    latencies = {args[at + 1].toInt()};
  if (const std::optional<QString> why = kadrion::SlowDisk::Unavailable()) {
    std::fprintf(stderr, "no slow disk: %s\n", qPrintable(*why));
    return 0;
  }
  for (const int latency : latencies) {
    if (!kadrion::RunLatency(latency)) {
      std::fprintf(stderr, "the slow disk could not be mounted or filled\n");
      return 1;
    }
  }
  return 0;
}
