#pragma once

// What the benchmarks of the program measure with and how they lay out the album they time.

#include <sys/resource.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QString>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "store/records.h"

namespace kadrion::bench {

// The most memory the process has held so far.
inline double PeakRssMb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

// The memory the process holds now.
inline double RssMb() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// The nearest-rank percentile (`fraction` 0.95 for p95) of `values`; 0 for none.
inline double Percentile(std::vector<double> values, double fraction) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const auto rank = static_cast<size_t>(std::ceil(fraction * static_cast<double>(values.size())));
  return values[std::clamp<size_t>(rank, 1, values.size()) - 1];
}

// Runs the event loop until `done` holds; false when it did not within the time given. It sleeps
// between events, so that a polling loop takes no core from the work it times; the heartbeat only
// bounds the wait.
template <typename Done>
bool RunUntil(Done&& done, qint64 limit_ms, int heartbeat_ms = 50) {
  QElapsedTimer timer;
  timer.start();
  QTimer heartbeat;
  heartbeat.start(heartbeat_ms);
  while (!done()) {
    if (timer.elapsed() > limit_ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  }
  return true;
}

// RunUntil waking every millisecond, for steps timed to the millisecond.
template <typename Done>
bool RunUntilEachMs(Done&& done, qint64 limit_ms) {
  return RunUntil(std::forward<Done>(done), limit_ms, 1);
}

// Runs the event loop for `ms`, waking every millisecond.
inline void RunFor(qint64 ms) {
  QElapsedTimer timer;
  timer.start();
  RunUntilEachMs([&] { return timer.elapsed() >= ms; }, ms + 1000);
}

// Writes a database of albums 1, 2, ... each named and holding its files as pictures 1, 2, ... to `path`.
inline bool WriteAlbumsDatabase(const QString& path,
                                const std::vector<std::pair<std::string, std::vector<QString>>>& albums) {
  std::vector<AlbumRecord> records;
  std::vector<PhotoEntry> entries;
  for (size_t a = 0; a < albums.size(); ++a) {
    const auto key = static_cast<std::int32_t>(a + 1);
    records.push_back({key, albums[a].first, "", "", ""});
    for (size_t i = 0; i < albums[a].second.size(); ++i) {
      PhotoEntry entry;
      entry.AlbumKey = key;
      entry.PictureNumber = static_cast<std::int32_t>(i + 1);
      entry.FileName = albums[a].second[i].toStdString();
      entries.push_back(std::move(entry));
    }
  }
  const std::string bytes = PackDatabase(records, entries);
  QFile file(path);
  return file.open(QIODevice::WriteOnly) &&
         file.write(bytes.data(), static_cast<qint64>(bytes.size())) == static_cast<qint64>(bytes.size());
}

// Writes a database of one album `name` holding `files` as pictures 1, 2, ... to `path`.
inline bool WriteOneAlbumDatabase(const QString& path, const std::string& name,
                                  const std::vector<QString>& files) {
  return WriteAlbumsDatabase(path, {{name, files}});
}

}  // namespace kadrion::bench
