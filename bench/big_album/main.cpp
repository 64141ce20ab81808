// How light an album of ten thousand pictures is. Makes (once, kept in the temporary folder) 10,000
// photo-like JPEGs of 1600 x 1200, opens an album of them offscreen in a window of 1280 x 800 with the
// default grid of 10 x 4, scrolls from the top to the last row and back in steps of 40 pixels (a wheel
// notch), painting the sheet after each step as the screen would, then closes the album. Prints one
// "name: value" per line: cells_laid_out_ms (until the album's cells are on the sheet),
// sizes_known_ms (until every picture's size has been read from its file, off the user-interface
// thread), scroll_to_end_ms (the whole scroll down and back), the 50th, 95th and largest step,
// peak_rss_mb, and rss_before_open_mb and rss_after_close_mb. The thumbnails go to a temporary
// XDG_CACHE_HOME of the run. `--count N` changes the number of pictures.

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/program.h"
#include "mainwindow/album_view.h"
#include "mainwindow/main_window.h"
#include "mainwindow/thumbnail_sheet.h"
#include "picture/decode_service.h"
#include "store/records.h"
#include "support/measure.h"
#include "support/photo_corpus.h"
#include "support/scripted_dialogs.h"

namespace kadrion {
namespace {

using bench::PeakRssMb;
using bench::Percentile;
using bench::RssMb;
using bench::RunUntil;

constexpr int kDefaultCount = 10000;
constexpr int kWidth = 1600;
constexpr int kHeight = 1200;
constexpr int kVariants = 64;  // distinct pictures; the files repeat them under their own names
constexpr int kWindowWidth = 1280;
constexpr int kWindowHeight = 800;
constexpr int kStep = 40;

QDir CorpusFolder() { return QDir(QDir::temp().filePath(QStringLiteral("kadrion-bench-big-v2"))); }

QString PhotoPath(const QDir& folder, int index) {
  return folder.filePath(QStringLiteral("DSC_%1.JPG").arg(index + 1, 5, 10, QLatin1Char('0')));
}

// Makes the pictures missing from the folder: kVariants distinct photos, each written under many names.
bool MakeCorpus(const QDir& folder, int count) {
  std::vector<int> missing;
  for (int i = 0; i < count; ++i) {
    if (!QFileInfo::exists(PhotoPath(folder, i))) missing.push_back(i);
  }
  if (missing.empty()) return true;
  std::vector<QByteArray> variants(kVariants);
  QThreadPool pool;
  for (int v = 0; v < kVariants; ++v)
    pool.start(
        [v, &variants] { variants[static_cast<size_t>(v)] = bench::EncodePhoto(kWidth, kHeight, v, 85); });
  pool.waitForDone();
  for (const int i : missing) {
    if (!bench::WriteWhole(PhotoPath(folder, i), variants[static_cast<size_t>(i % kVariants)])) return false;
  }
  std::fprintf(stderr, "made %zu pictures\n", missing.size());
  return true;
}

int Main(int count) {
  const QDir corpus = CorpusFolder();
  if (!QDir().mkpath(corpus.path()) || !MakeCorpus(corpus, count)) {
    std::fprintf(stderr, "cannot make the pictures in %s\n", qPrintable(corpus.path()));
    return 1;
  }
  QTemporaryDir program_folder;
  {
    std::vector<QString> files;
    for (int i = 0; i < count; ++i) files.push_back(PhotoPath(corpus, i));
    if (!bench::WriteOneAlbumDatabase(program_folder.filePath(QStringLiteral("Photos.dat")), "Ten thousand",
                                      files)) {
      std::fprintf(stderr, "cannot write Photos.dat\n");
      return 1;
    }
  }

  ScriptedDialogs dialogs;
  Program program(program_folder.path(), &dialogs);
  MainWindow& window = program.Window();
  window.resize(kWindowWidth, kWindowHeight);
  window.show();
  window.FirstShow();
  window.resize(kWindowWidth, kWindowHeight);
  QCoreApplication::processEvents();
  ThumbnailSheet* sheet = window.Sheet();
  QScrollBar* scroll_bar = window.findChild<QScrollBar*>(QStringLiteral("ScrollBar1"));
  if (sheet == nullptr || scroll_bar == nullptr) {
    std::fprintf(stderr, "the window has no sheet or no ScrollBar1\n");
    return 1;
  }
  const double rss_before_mb = RssMb();

  QElapsedTimer timer;
  timer.start();
  window.Album().OpenAlbum(1);
  const double laid_out_ms = timer.nsecsElapsed() / 1e6;
  const auto sizes_known = [sheet] {
    for (int i = 0; i < sheet->CellCount(); ++i) {
      if (sheet->Cell(i).status == CellStatus::kUnknown) return false;
    }
    return true;
  };
  const bool sizes_ok = RunUntil(sizes_known, 300'000);
  const double sizes_known_ms = timer.nsecsElapsed() / 1e6;

  // Down to the last row and back up, a wheel notch at a time, each step painted before the next.
  std::vector<double> steps;
  QElapsedTimer scroll_timer;
  scroll_timer.start();
  const int maximum = scroll_bar->maximum();
  std::vector<int> positions;
  for (int p = 0; p < maximum; p += kStep) positions.push_back(p);
  positions.push_back(maximum);
  for (int i = static_cast<int>(positions.size()) - 2; i >= 0; --i)
    positions.push_back(positions[static_cast<size_t>(i)]);
  for (const int position : positions) {
    QElapsedTimer step;
    step.start();
    scroll_bar->setValue(position);
    window.repaint();
    // What has arrived meanwhile (decoded thumbnails) is taken in, as the event loop would.
    QCoreApplication::processEvents();
    steps.push_back(step.nsecsElapsed() / 1e6);
  }
  const double scroll_ms = scroll_timer.nsecsElapsed() / 1e6;
  const double peak_rss_mb = PeakRssMb();
  const int cells = sheet->CellCount();

  window.Album().Close();
  program.Decoder().WaitForDone();
  QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  const double rss_after_mb = RssMb();

  std::printf("corpus_dir: %s\n", qPrintable(corpus.path()));
  std::printf("cells: %d\n", cells);
  std::printf("cells_laid_out_ms: %.1f\n", laid_out_ms);
  std::printf("sizes_known_ms: %.1f\n", sizes_known_ms);
  std::printf("scroll_steps: %zu\n", steps.size());
  std::printf("scroll_to_end_ms: %.1f\n", scroll_ms);
  std::printf("scroll_step_p50_ms: %.2f\n", Percentile(steps, 0.50));
  std::printf("scroll_step_p95_ms: %.2f\n", Percentile(steps, 0.95));
  std::printf("scroll_step_max_ms: %.2f\n", Percentile(steps, 1.0));
  std::printf("peak_rss_mb: %.1f\n", peak_rss_mb);
  std::printf("rss_before_open_mb: %.1f\n", rss_before_mb);
  std::printf("rss_after_close_mb: %.1f\n", rss_after_mb);
  std::fflush(stdout);
  std::fprintf(stderr, "decodes: %d, from the thumbnail cache: %d, messages: %lld\n",
               program.Decoder().DecodeCount(), program.Decoder().CacheHitCount(),
               static_cast<long long>(dialogs.shown.size()));
  if (!sizes_ok) {
    std::fprintf(stderr, "the pictures' sizes did not all arrive in time\n");
    return 1;
  }
  return 0;
}

}  // namespace
}  // namespace kadrion

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  int count = kadrion::kDefaultCount;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::string(argv[i]) == "--count") count = std::atoi(argv[i + 1]);
  }
  if (count < 1 || count > 100000) {
    std::fprintf(stderr, "usage: bench_big_album [--count N (1..100000)]\n");
    return 2;
  }
  // The benchmark never reads or writes the user's thumbnails: its own cache starts empty every run.
  QTemporaryDir cache_home(QDir::temp().filePath(QStringLiteral("kadrion-bench-cache-XXXXXX")));
  if (!cache_home.isValid()) return 1;
  qputenv("XDG_CACHE_HOME", QFile::encodeName(cache_home.path()));
  QApplication app(argc, argv);
  return kadrion::Main(count);
}
