// How fast a big album of camera pictures opens in the main window, against decoding each picture
// whole and scaling it down. Makes (once, cached in the temporary folder) photo-like JPEGs of
// 4000 x 3000 at quality 90, opens an album of them offscreen in a window of 1280 x 800 in a grid of
// `--columns` x `--rows` (10 x 4 by default), scrolls through it, relays it out to one more column and
// back, and prints one "name: value" per line; peak_rss_mb covers the whole run. Then closes the album,
// lets go of every decoded picture kept in memory and opens it again: the thumbnails come from the
// shared thumbnail cache the first open filled (cached_all_thumbnails_ms). The cache lives in a
// temporary XDG_CACHE_HOME of the run, so the first open always starts cold. `--count N` (or
// KADRION_BENCH_COUNT) changes the number of pictures; `--no-cache` opens without the thumbnail cache
// (both opens decode every picture), to weigh what filling the cache costs the first open. `--scale F`
// runs it on a screen of that scale (QT_SCALE_FACTOR; the window keeps its size in the layout's units),
// and device_cell_picture says the size the cells' pictures are decoded at. `--camera` makes the
// pictures as cameras write them (each with a 160 x 120 EXIF preview) and prints
// bytes_read_per_picture: what the process read from files during the first open, by picture.
// `--format heic` opens an album of phone photos instead: HEIC files of 4032 x 3024 with a thumbnail
// item of 320 x 240, as phones write them, made (once, cached) from the JPEGs by libheif's encoder (a
// few distinct pictures repeated, see MakeHeicCorpus);
// it prints vs_heif_thumbnailer too: the time `heif-thumbnailer -s 128` (libheif-examples), run in two
// processes at a time, takes over the same files, divided by all_thumbnails_ms (above 1: ahead).

#include <sys/resource.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QProcess>
#include <QScrollBar>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/program.h"
#include "mainwindow/album_view.h"
#include "mainwindow/main_window.h"
#include "mainwindow/thumbnail_sheet.h"
#include "picture/decode_service.h"
#include "picture/picture_decoder.h"
#include "store/records.h"
#include "support/bytes_read.h"
#include "support/measure.h"
#include "support/phone_corpus.h"
#include "support/photo_corpus.h"
#include "support/scripted_dialogs.h"

namespace kadrion {
namespace {

using bench::HeicFolder;
using bench::HeicPath;
using bench::MakeCorpus;
using bench::MakeHeicCorpus;
using bench::PeakRssMb;
using bench::PhotoPath;
using bench::RunUntil;

constexpr int kDefaultCount = 1000;
constexpr int kNaiveSamples = 50;
constexpr int kWindowWidth = 1280;
constexpr int kWindowHeight = 800;
// The window's edge is dragged in by this many steps of this many units, then out again.
constexpr int kResizeSteps = 10;
constexpr int kResizeStepWidth = 8;

// Remembers what the program would have told the user, so that nothing blocks.
double CpuMs(int who = RUSAGE_SELF) {
  rusage usage{};
  getrusage(who, &usage);
  return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

// The grid the album is shown in, and what a user does with it: opens the album, scrolls through it
// page by page, and changes the column count to one more and back. Works on the window's own controls
// (found by their names), so it needs no more of the window than that it has them.
struct GridRun {
  ThumbnailSheet* sheet;
  QScrollBar* scroll_bar;
  QSpinBox* columns;
  QSpinBox* rows;
  std::vector<bool> seen;  // cells whose picture has arrived at least once

  bool Shown(int index) const { return !sheet->Cell(index).thumbnail.isNull() || sheet->Failed(index); }
  // Every cell in view shows its picture (and marks the cells seen so far).
  bool ScreenDone() {
    seen.resize(static_cast<size_t>(sheet->CellCount()), false);
    bool done = true;
    for (int i = 0; i < sheet->CellCount(); ++i) {
      if (Shown(i)) seen[static_cast<size_t>(i)] = true;
      if (sheet->PictureInView(i) && !Shown(i)) done = false;
    }
    return done;
  }
  int CellsInView() const {
    int count = 0;
    for (int i = 0; i < sheet->CellCount(); ++i) count += sheet->PictureInView(i) ? 1 : 0;
    return count;
  }
  bool AllSeen() const {
    return std::all_of(seen.begin(), seen.end(), [](bool s) { return s; });
  }
  // Scrolls down one page at a time, each time as soon as the screen is complete, to the end.
  bool ScrollThrough(qint64 limit_ms) {
    for (int position = 0;; position += scroll_bar->pageStep()) {
      scroll_bar->setValue(std::min(position, scroll_bar->maximum()));
      if (!RunUntil([this] { return ScreenDone(); }, limit_ms)) return false;
      if (position >= scroll_bar->maximum()) break;
    }
    scroll_bar->setValue(0);
    return AllSeen();
  }
  // Relays the sheet out to `count` columns, as the column spin edit does, and waits for the screen
  // and for every decode it asked for.
  bool Relayout(int count, qint64 limit_ms) {
    columns->setValue(count);
    return RunUntil([this] { return ScreenDone() && !sheet->Decoding(); }, limit_ms);
  }
};

// What `heif-thumbnailer -s 128` takes over the pictures, two processes at a time; negative when it
// failed or is not there.
double HeifThumbnailerMs(const std::vector<QString>& files) {
  QTemporaryDir out;
  std::atomic<size_t> next{0};
  std::atomic<bool> ok{true};
  const auto work = [&] {
    for (size_t i = next++; i < files.size(); i = next++) {
      const QString thumbnail = out.filePath(QStringLiteral("%1.png").arg(i));
      if (QProcess::execute(QStringLiteral("heif-thumbnailer"),
                            {QStringLiteral("-s"), QStringLiteral("128"), files[i], thumbnail}) != 0)
        ok = false;
    }
  };
  QElapsedTimer timer;
  timer.start();
  std::thread first(work), second(work);
  first.join();
  second.join();
  return ok ? timer.nsecsElapsed() / 1e6 : -1.0;
}

int Main(int count, int column_count, int row_count, bool use_cache, bool camera, bool heic) {
  const QDir jpegs = bench::CorpusFolder(camera);
  const QDir corpus = heic ? HeicFolder() : jpegs;
  if (heic ? !MakeHeicCorpus(count) : !QDir().mkpath(jpegs.path()) || !MakeCorpus(jpegs, count, camera)) {
    std::fprintf(stderr, "cannot make the pictures in %s\n", qPrintable(corpus.path()));
    return 1;
  }
  std::vector<QString> files;
  for (int i = 0; i < count; ++i) files.push_back(heic ? HeicPath(corpus, i) : PhotoPath(corpus, i));

  QTemporaryDir program_folder;
  {
    if (!bench::WriteOneAlbumDatabase(program_folder.filePath(QStringLiteral("Photos.dat")), "Big album",
                                      files)) {
      std::fprintf(stderr, "cannot write Photos.dat\n");
      return 1;
    }
  }

  if (heic) {
    // Phone photos are taken with the setting "Снимки всех форматов" on.
    QFile options(program_folder.filePath(QStringLiteral("PhotoOptions.ini")));
    if (!options.open(QIODevice::WriteOnly) ||
        options.write("[Settings]\r\nVersion=3.0\r\nAllFormats=1\r\n") <= 0) {
      std::fprintf(stderr, "cannot write PhotoOptions.ini\n");
      return 1;
    }
  }
  ScriptedDialogs dialogs;  // records the texts; a benchmark answers no question
  Program program(program_folder.path(), &dialogs);
  if (!use_cache) program.Decoder().SetThumbnailFolder(QString());
  MainWindow& window = program.Window();
  window.resize(kWindowWidth, kWindowHeight);
  window.show();
  window.FirstShow();
  // The first showing restores the stored window size (a default one here): the measured size
  // is set after it.
  window.resize(kWindowWidth, kWindowHeight);
  GridRun run{window.Sheet(),
              window.findChild<QScrollBar*>(QStringLiteral("ScrollBar1")),
              window.findChild<QSpinBox*>(QStringLiteral("SpinEdit1")),
              window.findChild<QSpinBox*>(QStringLiteral("SpinEdit2")),
              {}};
  if (run.scroll_bar == nullptr || run.columns == nullptr || run.rows == nullptr) {
    std::fprintf(stderr, "the window has no ScrollBar1, SpinEdit1 or SpinEdit2\n");
    return 1;
  }
  run.columns->setValue(column_count);
  run.rows->setValue(row_count);
  QCoreApplication::processEvents();

  const double cpu_before_ms = CpuMs();
  const double ui_cpu_before_ms = CpuMs(RUSAGE_THREAD);
  QElapsedTimer timer;
  const qint64 read_before = test::BytesRead(test::Reader::kProcess);
  timer.start();
  window.Album().OpenAlbum(1);
  const double laid_out_ms = timer.nsecsElapsed() / 1e6;
  const double laid_out_cpu_ms = CpuMs() - cpu_before_ms;
  const double laid_out_ui_cpu_ms = CpuMs(RUSAGE_THREAD) - ui_cpu_before_ms;

  ThumbnailSheet* sheet = run.sheet;
  if (sheet->CellCount() > 0) {
    const Rect& panel = sheet->Cell(sheet->CellCount() - 1).geometry.panel;
    std::fprintf(stderr, "grid area: %dx%d, last cell's panel: %d,%d %dx%d\n", sheet->parentWidget()->width(),
                 sheet->parentWidget()->height(), panel.left, panel.top, panel.width, panel.height);
  }
  const int cells_in_view = run.CellsInView();
  // A cell is in view when its picture is: that is what the user sees filling in.
  const bool first_ok = RunUntil([&] { return run.ScreenDone(); }, 600'000);
  const double first_screen_ms = timer.nsecsElapsed() / 1e6;
  const double first_screen_cpu_ms = CpuMs() - cpu_before_ms;
  // What the first cell's picture was decoded at, in screen pixels.
  const QSize device_cell_picture = sheet->CellCount() > 0 ? sheet->CellImage(0).size() : QSize();
  // Only the cells near the view are decoded: the whole album is seen by scrolling through it.
  const bool all_ok = first_ok && run.ScrollThrough(1'800'000);
  const double all_ms = timer.nsecsElapsed() / 1e6;
  const qint64 read_in_open = test::BytesRead(test::Reader::kProcess) - read_before;
  const double album_cpu_ms = CpuMs() - cpu_before_ms;
  int failed = 0;
  for (int i = 0; i < sheet->CellCount(); ++i) failed += sheet->Failed(i) ? 1 : 0;
  QSize cell_picture;
  if (sheet->CellCount() > 0) {
    const CellGeometry& g = sheet->Cell(0).geometry;
    if (g.picture) cell_picture = QSize(g.picture->width, g.picture->height);
  }

  // One more column and back, as a user tries the column spin edit.
  const int relayout_decodes_before = program.Decoder().DecodeCount();
  const double relayout_cpu_before_ms = CpuMs();
  QElapsedTimer relayout_timer;
  relayout_timer.start();
  const bool relayout_ok =
      all_ok && run.Relayout(column_count + 1, 600'000) && run.Relayout(column_count, 600'000);
  const double relayout_ms = relayout_timer.nsecsElapsed() / 1e6;
  const double relayout_cpu_ms = CpuMs() - relayout_cpu_before_ms;
  const int relayout_decodes = program.Decoder().DecodeCount() - relayout_decodes_before;

  // The window made a little wider and back, as a user drags its edge: the cells grow a little at
  // each step, then shrink back.
  const int resize_decodes_before = program.Decoder().DecodeCount();
  const double resize_cpu_before_ms = CpuMs();
  bool resize_ok = relayout_ok;
  for (int step = 1; resize_ok && step <= kResizeSteps; ++step) {
    const int width =
        kWindowWidth + kResizeStepWidth * (step <= kResizeSteps / 2 ? step : kResizeSteps - step);
    window.resize(width, kWindowHeight);
    window.repaint();  // as the screen shows it at each step of the drag
    resize_ok = RunUntil([&] { return run.ScreenDone() && !sheet->Decoding(); }, 600'000);
  }
  const double resize_cpu_ms = CpuMs() - resize_cpu_before_ms;
  const int resize_decodes = program.Decoder().DecodeCount() - resize_decodes_before;
  const double peak_rss_mb = PeakRssMb();

  // The naive path on a sample spread over the album: the whole picture, then a smooth scale.
  const int samples = std::min(count, kNaiveSamples);
  const double naive_cpu_before_ms = CpuMs();
  QElapsedTimer naive;
  naive.start();
  for (int s = 0; s < samples; ++s) {
    const QString path = files[static_cast<size_t>(static_cast<int64_t>(s) * count / samples)];
    // Qt has no HEIC reader: the naive path of a HEIC is the whole picture through libheif.
    const QImage whole = heic ? DecodePicture(path).image : QImageReader(path).read();
    const QImage small = whole.scaled(cell_picture, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    if (small.isNull()) {
      std::fprintf(stderr, "the naive path could not read a picture\n");
      return 1;
    }
  }
  const double naive_per_picture_ms = naive.nsecsElapsed() / 1e6 / std::max(samples, 1);
  const double naive_cpu_ms = CpuMs() - naive_cpu_before_ms;

  // The second look: the album closed, the decoded pictures gone from memory, the thumbnail cache warm.
  window.Album().Close();
  // The thumbnails still to be written (they wait for the decodes) go to the cache first.
  program.Decoder().WaitForDone();
  program.Decoder().ForgetPictures();
  QCoreApplication::processEvents();
  run.seen.clear();
  const int decodes_before = program.Decoder().DecodeCount();
  const int hits_before = program.Decoder().CacheHitCount();
  const int64_t reads_before = program.Decoder().CacheReadCount();
  const double cached_cpu_before_ms = CpuMs();
  QElapsedTimer cached_timer;
  cached_timer.start();
  window.Album().OpenAlbum(1);
  const bool cached_ok = RunUntil([&] { return run.ScreenDone(); }, 600'000) && run.ScrollThrough(1'800'000);
  const double cached_all_ms = cached_timer.nsecsElapsed() / 1e6;
  const int cached_decodes = program.Decoder().DecodeCount() - decodes_before;
  const double cached_cpu_ms = CpuMs() - cached_cpu_before_ms;
  const int cached_hits = program.Decoder().CacheHitCount() - hits_before;
  // The files of the cache opened, every flavour looked into counted: one a picture at best.
  const int64_t cached_reads = program.Decoder().CacheReadCount() - reads_before;

  std::printf("corpus_dir: %s\n", qPrintable(corpus.path()));
  std::printf("grid: %dx%d\n", column_count, row_count);
  std::printf("scale: %.2f\n", window.devicePixelRatioF());
  std::printf("device_cell_picture: %dx%d\n", device_cell_picture.width(), device_cell_picture.height());
  std::printf("cells_laid_out_ms: %.1f\n", laid_out_ms);
  std::printf("first_screen_ms: %.1f\n", first_screen_ms);
  std::printf("all_thumbnails_ms: %.1f\n", all_ms);
  std::printf("relayout_ms: %.1f\n", relayout_ms);
  std::printf("relayout_cpu_ms: %.1f\n", relayout_cpu_ms);
  std::printf("relayout_decodes: %d\n", relayout_decodes);
  std::printf("resize_cpu_ms: %.1f\n", resize_cpu_ms);
  std::printf("resize_decodes: %d\n", resize_decodes);
  std::printf("cached_all_thumbnails_ms: %.1f\n", cached_all_ms);
  std::printf("cached_speedup: %.1f\n", all_ms / std::max(cached_all_ms, 0.001));
  std::printf("cache_reads_per_picture: %.2f\n", double(cached_reads) / count);
  std::printf("cached_cpu_ms: %.1f\n", cached_cpu_ms);
  std::printf("peak_rss_mb: %.1f\n", peak_rss_mb);
  if (camera) std::printf("bytes_read_per_picture: %lld\n", static_cast<long long>(read_in_open / count));
  if (heic) std::printf("vs_heif_thumbnailer: %.2f\n", HeifThumbnailerMs(files) / all_ms);
  std::printf("naive_per_picture_ms: %.1f\n", naive_per_picture_ms);
  std::printf("speedup_vs_naive: %.2f\n", naive_per_picture_ms * count / all_ms);
  std::printf("first_screen_in_naive_pictures: %.1f\n", first_screen_ms / naive_per_picture_ms);
  std::fflush(stdout);
  // Processor time shows what the wall-clock times hide on a busy machine.
  std::fprintf(stderr, "album processor ms per picture: %.1f, naive processor ms per picture: %.1f\n",
               album_cpu_ms / count, naive_cpu_ms / std::max(samples, 1));
  std::fprintf(
      stderr,
      "processor ms until laid out: %.1f (the user-interface thread's: %.1f), until the first screen: %.1f, "
      "relayout and back: %.1f\n",
      laid_out_cpu_ms, laid_out_ui_cpu_ms, first_screen_cpu_ms, relayout_cpu_ms);
  std::fprintf(stderr, "window: %dx%d\n", window.width(), window.height());
  std::fprintf(stderr, "cells: %d, in view at first: %d, failed: %d, cell picture: %dx%d, messages: %lld\n",
               sheet->CellCount(), cells_in_view, failed, cell_picture.width(), cell_picture.height(),
               static_cast<long long>(dialogs.shown.size()));
  std::fprintf(stderr,
               "second open: %d decodes, %d answers from the cache (facts and cells), %lld reads of it\n",
               cached_decodes, cached_hits, static_cast<long long>(cached_reads));
  if (!first_ok || !all_ok || !relayout_ok || !resize_ok || !cached_ok) {
    std::fprintf(stderr, "the thumbnails did not all arrive in time\n");
    return 1;
  }
  return 0;
}

}  // namespace
}  // namespace kadrion

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  int count = kadrion::kDefaultCount;
  int columns = 10;
  int rows = 4;
  bool use_cache = true;
  bool camera = false;
  bool heic = false;
  double scale = 1.0;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--no-cache") use_cache = false;
    if (std::string(argv[i]) == "--camera") camera = true;
  }
  if (const QByteArray env = qgetenv("KADRION_BENCH_COUNT"); !env.isEmpty()) count = env.toInt();
  for (int i = 1; i + 1 < argc; ++i) {
    const std::string option = argv[i];
    if (option == "--count") count = std::atoi(argv[i + 1]);
    if (option == "--columns") columns = std::atoi(argv[i + 1]);
    if (option == "--rows") rows = std::atoi(argv[i + 1]);
    if (option == "--scale") scale = std::atof(argv[i + 1]);
    if (option == "--format") heic = std::string(argv[i + 1]) == "heic";
  }
  // The spin edits go up to 20; one more column must still fit.
  if (count < 1 || count > 100000 || columns < 1 || columns > 19 || rows < 1 || rows > 20 ||
      !(scale >= 1.0) || scale > 4.0) {
    std::fprintf(stderr,
                 "usage: bench_open_album [--count N (1..100000)] [--columns N (1..19)] [--rows N (1..20)] "
                 "[--no-cache] [--camera] [--scale F (1..4)] [--format heic]\n");
    return 2;
  }
  qputenv("QT_SCALE_FACTOR", QByteArray::number(scale));
  // The benchmark never reads or writes the user's thumbnails: its own cache starts empty every run.
  QTemporaryDir cache_home(QDir::temp().filePath(QStringLiteral("kadrion-bench-cache-XXXXXX")));
  if (!cache_home.isValid()) {
    std::fprintf(stderr, "cannot make a temporary cache folder\n");
    return 1;
  }
  qputenv("XDG_CACHE_HOME", QFile::encodeName(cache_home.path()));
  QApplication app(argc, argv);
  return kadrion::Main(count, columns, rows, use_cache, camera, heic);
}
