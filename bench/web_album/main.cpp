// bench_web_album [COUNT]: COUNT (default 1000) camera-sized photos (4000 x 3000) written as a web
// album at 2048 with thumbnails at 1x and 2x, against vipsthumbnail making the 2048 picture and the
// 2x thumbnail of the same files in two processes at once. Prints:
//   ours_ms, vips_ms, vs_vips (vips_ms / ours_ms: above 1 we are ahead; 0 when vipsthumbnail is
//   missing), peak_rss_mb (of this process), and update_one_changed_ms (building the album again
//   after one picture changed; update_decoded says how many pictures that decoded: more than 1 means
//   files of the corpus were replaced during the run, by another benchmark making it at the same
//   time, and the figure is not the one asked for); and what a visitor fetches: the album page and
//   the 1x thumbnails. first_screen.py beside it measures what a browser fetches before scrolling.

#include <sys/stat.h>
#include <utime.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstdio>

#include "support/measure.h"
#include "support/photo_corpus.h"
#include "web/web_plan.h"
#include "web/web_writer.h"

using namespace kadrion;

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000;
  const QDir corpus = bench::CorpusFolder();
  QDir().mkpath(corpus.path());
  if (!bench::MakeCorpus(corpus, count)) {
    std::fprintf(stderr, "cannot make the pictures in %s\n", qPrintable(corpus.path()));
    return 1;
  }
  WebAlbum album;
  album.key = 1;
  album.name = "Тысяча снимков";
  QStringList files;
  for (int i = 0; i < count; ++i) {
    files << bench::PhotoPath(corpus, i);
    album.pictures.push_back(
        {i + 1, files.back().toStdString(), "Снимок " + std::to_string(i + 1), "", "", ""});
  }
  QTemporaryDir work;
  const std::string target = work.filePath(QStringLiteral("site")).toStdString();

  QElapsedTimer timer;
  timer.start();
  WebReport report = WriteWebAlbum({album}, target, {});
  const double ours_ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
  if (!report.failed.empty()) {
    std::fprintf(stderr, "%s\n", report.failed.front().c_str());
    return 1;
  }

  // What a visitor's browser fetches: the album page and the 1x thumbnails.
  const QDir site(QString::fromStdString(target));
  const qint64 page_bytes = QFileInfo(site.filePath(QStringLiteral("album-1/index.html"))).size();
  qint64 thumbnail_max = 0;
  qint64 thumbnail_sum = 0;
  for (int i = 1; i <= count; ++i) {
    const qint64 size = QFileInfo(site.filePath(QStringLiteral("album-1/t%1.jpg").arg(i))).size();
    thumbnail_max = std::max(thumbnail_max, size);
    thumbnail_sum += size;
  }

  // The same two sizes by vipsthumbnail, one process each, both at once.
  double vips_ms = 0;
  const QString vips = QStandardPaths::findExecutable(QStringLiteral("vipsthumbnail"));
  if (!vips.isEmpty()) {
    QDir(work.path()).mkpath(QStringLiteral("vips"));
    const QString out = work.filePath(QStringLiteral("vips/"));
    QProcess big;
    QProcess small;
    timer.restart();
    big.start(vips, QStringList{"--size", QString::number(kDefaultLongSide), "-o",
                                out + "%s_big.jpg[Q=85,strip,interlace]"} +
                        files);
    small.start(vips, QStringList{"--size", QString::number(2 * kThumbnailSide), "-o",
                                  out + "%s_small.jpg[Q=85,strip,interlace]"} +
                          files);
    big.waitForFinished(-1);
    small.waitForFinished(-1);
    vips_ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
  }

  // One picture changes: the album is brought up to date.
  const std::string changed = files.front().toStdString();
  ::utime(changed.c_str(), nullptr);
  timer.restart();
  report = WriteWebAlbum({album}, target, {});
  const double update_ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;

  std::printf("pictures: %d\n", count);
  std::printf("ours_ms: %.0f\n", ours_ms);
  std::printf("vips_ms: %.0f\n", vips_ms);
  std::printf("vs_vips: %.2f\n", vips_ms > 0 ? vips_ms / ours_ms : 0.0);
  std::printf("peak_rss_mb: %.0f\n", bench::PeakRssMb());
  std::printf("update_one_changed_ms: %.0f\n", update_ms);
  std::printf("update_decoded: %zu\n", report.decoded);
  std::printf("album_page_kb: %.0f\n", static_cast<double>(page_bytes) / 1024);
  std::printf("thumbnail_1x_mean_kb: %.1f\n", static_cast<double>(thumbnail_sum) / count / 1024);
  std::printf("thumbnail_1x_max_kb: %.1f\n", static_cast<double>(thumbnail_max) / 1024);
  return 0;
}
