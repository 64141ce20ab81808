// How fast the full-screen viewer opens and steps through an album of camera pictures, against
// decoding the neighbour at the moment of the step. Makes (once, cached in the temporary folder)
// photo-like JPEGs of 4000 x 3000, opens the album offscreen on a screen of 1920 x 1080, double-clicks
// picture 1 and steps forward through the album by the Right key, first at a human pace (a step every
// 300 ms), then fast (a step every 16 ms), and prints one "name: value" per line:
//   open_ms           double click to the first sharp picture painted
//   step_median_ms    key release to the paint of the sharp neighbour, at a human pace
//   step_p95_ms
//   fast_step_p95_ms  key release to the first paint of the neighbour, a step every 16 ms
//   store_scans_per_step  database reads per step (counted by the store's scanner), both paces:
//                     the viewer takes the album's pictures and texts from what it holds, so 0
//   naive_step_ms     decoding the neighbour at the same scale on this thread, as a step without
//                     decoding ahead would
//   peak_rss_mb       the whole run
// `--count N` (or KADRION_BENCH_COUNT) changes the number of pictures (200 by default). `--scale F` runs
// it on a screen of that scale (QT_SCALE_FACTOR) with F times the pixels a side, so that the layout stays
// 1920 x 1080; device_viewer_picture and device_cell_picture say the sizes the shown picture and the
// first cell's picture are decoded at, in screen pixels. `--format heic` runs it over phone photos
// (HEIC of 4032 x 3024, see phone_corpus.h) with all formats on, and first opens the viewer on a
// JPEG of the camera corpus in the same run: jpeg_open_ms, and open_vs_jpeg (open_ms over it; a HEIC,
// which libheif decodes whole, should open within twice a JPEG's time).

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/program.h"
#include "app/viewer_launcher.h"
#include "mainwindow/album_view.h"
#include "mainwindow/main_window.h"
#include "mainwindow/thumbnail_sheet.h"
#include "picture/decode_service.h"
#include "picture/picture_decoder.h"
#include "store/records.h"
#include "store/store_scanner.h"
#include "support/measure.h"
#include "support/phone_corpus.h"
#include "support/photo_corpus.h"
#include "support/scripted_dialogs.h"
#include "viewer/viewer_window.h"

namespace kadrion {
namespace {

using bench::PeakRssMb;
using bench::Percentile;

constexpr int kDefaultCount = 200;
constexpr int kHumanPaceMs = 300;
constexpr int kFastPaceMs = 16;
constexpr int kNaiveSamples = 20;
constexpr qint64 kWaitLimitMs = 120'000;

// What the viewer painted since the last step.
struct Paints {
  bool any = false;
  bool sharp = false;
  void Reset() { any = sharp = false; }
};

void PressRight(ViewerWindow* viewer) {
  QWidget* target = viewer->focusWidget() != nullptr ? viewer->focusWidget() : viewer;
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_Right, Qt::NoModifier);
  QApplication::sendEvent(target, &release);
}

// Opens a viewer on the picture of cell `index` by a double click; its paints are told to `paints`.
ViewerWindow* OpenViewer(Program& program, Paints& paints, int index = 0) {
  ViewerWindow* opened = nullptr;
  const QMetaObject::Connection connection =
      QObject::connect(&program.Viewers(), &ViewerLauncher::ViewerOpened, [&](ViewerWindow* viewer) {
        opened = viewer;
        QObject::connect(viewer, &ViewerWindow::PicturePainted, viewer, [&paints](bool sharp) {
          paints.any = true;
          paints.sharp = paints.sharp || sharp;
        });
      });
  emit program.Window().Sheet()->CellDoubleClicked(index);
  QObject::disconnect(connection);
  return opened;
}

// The double click on cell `index` of the open album to the first sharp paint, in ms; negative when
// no sharp picture came. The viewer is closed again.
double OpenTime(Program& program, int index) {
  Paints paints;
  QElapsedTimer timer;
  timer.start();
  ViewerWindow* viewer = OpenViewer(program, paints, index);
  if (viewer == nullptr || !bench::RunUntilEachMs([&] { return paints.sharp; }, kWaitLimitMs)) return -1;
  const double ms = timer.nsecsElapsed() / 1e6;
  viewer->close();
  bench::RunFor(50);
  return ms;
}

bool OpenAlbum(Program& program, int key) {
  program.Window().Album().OpenAlbum(key);
  return bench::RunUntilEachMs([&] { return !program.Window().Sheet()->Decoding(); }, kWaitLimitMs);
}

int Main(int count, bool heic) {
  const QDir corpus = heic ? bench::HeicFolder() : bench::CorpusFolder();
  if (!(heic ? bench::MakeHeicCorpus(count)
             : QDir().mkpath(corpus.path()) && bench::MakeCorpus(corpus, count))) {
    std::fprintf(stderr, "cannot make the pictures in %s\n", qPrintable(corpus.path()));
    return 1;
  }
  const auto path_of = [&](int i) { return heic ? bench::HeicPath(corpus, i) : bench::PhotoPath(corpus, i); };
  QTemporaryDir program_folder;
  {
    std::vector<std::pair<std::string, std::vector<QString>>> albums(1);
    albums[0].first = "Big album";
    for (int i = 0; i < count; ++i) albums[0].second.push_back(path_of(i));
    if (heic) {
      // The camera pictures beside the phone photos, for the time a JPEG takes to open.
      const QDir jpegs = bench::CorpusFolder();
      if (!bench::MakeCorpus(jpegs, count)) {
        std::fprintf(stderr, "cannot make the pictures in %s\n", qPrintable(jpegs.path()));
        return 1;
      }
      albums.push_back({"Camera", {}});
      for (int i = 0; i < count; ++i) albums[1].second.push_back(bench::PhotoPath(jpegs, i));
    }
    if (!bench::WriteAlbumsDatabase(program_folder.filePath(QStringLiteral("Photos.dat")), albums)) {
      std::fprintf(stderr, "cannot write Photos.dat\n");
      return 1;
    }
    QFile options(program_folder.filePath(QStringLiteral("PhotoOptions.ini")));
    if (heic && (!options.open(QIODevice::WriteOnly) ||
                 options.write("[Settings]\r\nVersion=3.0\r\nAllFormats=1\r\n") <= 0)) {
      std::fprintf(stderr, "cannot write PhotoOptions.ini\n");
      return 1;
    }
  }

  ScriptedDialogs dialogs;  // records the texts; a benchmark answers no question
  Program program(program_folder.path(), &dialogs);
  MainWindow& window = program.Window();
  window.show();
  window.FirstShow();
  // The JPEG's time: a first opening readies the viewer's window; the one measured is of a picture
  // no earlier opening read ahead.
  double jpeg_open_ms = 0;
  if (heic && (!OpenAlbum(program, 2) || OpenTime(program, 0) < 0 ||
               (jpeg_open_ms = OpenTime(program, count / 2)) < 0)) {
    std::fprintf(stderr, "the viewer did not show a sharp JPEG\n");
    return 1;
  }
  if (!OpenAlbum(program, 1)) {
    std::fprintf(stderr, "the thumbnails did not arrive\n");
    return 1;
  }

  // Opening: the double click to the first sharp paint.
  Paints paints;
  QElapsedTimer timer;
  timer.start();
  ViewerWindow* viewer = OpenViewer(program, paints);
  if (viewer == nullptr || !bench::RunUntilEachMs([&] { return paints.sharp; }, kWaitLimitMs)) {
    std::fprintf(stderr, "the viewer did not show a sharp picture\n");
    return 1;
  }
  const double open_ms = timer.nsecsElapsed() / 1e6;
  const QSize display = viewer->DisplaySize();
  const QSize device_picture = viewer->ShownImage().size();
  const QSize device_cell_picture = program.Window().Sheet()->CellImage(0).size();

  // At a human pace: the neighbours are decoded while the user looks at the picture.
  std::vector<double> steps;
  const std::uint64_t scans_before = StoreScanner::ScansStarted();
  for (int index = 1; index < count; ++index) {
    bench::RunFor(kHumanPaceMs);
    paints.Reset();
    timer.restart();
    PressRight(viewer);
    if (!bench::RunUntilEachMs([&] { return paints.sharp && viewer->CurrentIndex() == index; },
                               kWaitLimitMs)) {
      std::fprintf(stderr, "step %d did not show a sharp picture\n", index);
      return 1;
    }
    steps.push_back(timer.nsecsElapsed() / 1e6);
  }
  const std::uint64_t scans = StoreScanner::ScansStarted() - scans_before;
  viewer->close();
  bench::RunFor(50);

  // Fast: a step every 16 ms. Each step must paint at once, whether the picture is sharp yet or not.
  Paints fast_paints;
  ViewerWindow* fast = OpenViewer(program, fast_paints);
  if (fast == nullptr || !bench::RunUntilEachMs([&] { return fast_paints.sharp; }, kWaitLimitMs)) {
    std::fprintf(stderr, "the second viewer did not show a sharp picture\n");
    return 1;
  }
  std::vector<double> fast_steps;
  const std::uint64_t fast_scans_before = StoreScanner::ScansStarted();
  for (int index = 1; index < count; ++index) {
    fast_paints.Reset();
    QElapsedTimer step;
    step.start();
    PressRight(fast);
    if (!bench::RunUntilEachMs([&] { return fast_paints.any && fast->CurrentIndex() == index; },
                               kWaitLimitMs)) {
      std::fprintf(stderr, "fast step %d painted nothing\n", index);
      return 1;
    }
    fast_steps.push_back(step.nsecsElapsed() / 1e6);
    bench::RunFor(std::max<qint64>(0, kFastPaceMs - step.elapsed()));
  }
  const double scans_per_step =
      static_cast<double>(scans + StoreScanner::ScansStarted() - fast_scans_before) /
      static_cast<double>(std::max<size_t>(steps.size() + fast_steps.size(), 1));
  const bool last_sharp = bench::RunUntilEachMs([&] { return fast->ShownSharp(); }, kWaitLimitMs);
  const double peak_rss_mb = PeakRssMb();
  fast->close();
  bench::RunFor(50);

  // The step without decoding ahead: the neighbour decoded at the same scale when the step comes.
  const int samples = std::min(count, kNaiveSamples);
  QElapsedTimer naive;
  naive.start();
  for (int s = 0; s < samples; ++s) {
    const QString path = path_of(static_cast<int>(static_cast<int64_t>(s) * count / samples));
    const DecodeResult decoded = DecodePicture(path, device_picture);
    if (StretchSmooth(decoded.image, device_picture).isNull()) {
      std::fprintf(stderr, "the naive path could not read a picture\n");
      return 1;
    }
  }
  const double naive_step_ms = naive.nsecsElapsed() / 1e6 / std::max(samples, 1);

  std::printf("corpus_dir: %s\n", qPrintable(corpus.path()));
  std::printf("pictures: %d\n", count);
  std::printf("display: %dx%d\n", display.width(), display.height());
  std::printf("device_viewer_picture: %dx%d\n", device_picture.width(), device_picture.height());
  std::printf("device_cell_picture: %dx%d\n", device_cell_picture.width(), device_cell_picture.height());
  std::printf("open_ms: %.1f\n", open_ms);
  if (heic) {
    std::printf("jpeg_open_ms: %.1f\n", jpeg_open_ms);
    std::printf("open_vs_jpeg: %.2f\n", open_ms / jpeg_open_ms);
  }
  std::printf("step_median_ms: %.1f\n", Percentile(steps, 0.5));
  std::printf("step_p95_ms: %.1f\n", Percentile(steps, 0.95));
  std::printf("fast_step_p95_ms: %.1f\n", Percentile(fast_steps, 0.95));
  std::printf("store_scans_per_step: %.2f\n", scans_per_step);
  std::printf("naive_step_ms: %.1f\n", naive_step_ms);
  std::printf("peak_rss_mb: %.1f\n", peak_rss_mb);
  std::fflush(stdout);
  std::fprintf(stderr, "window: %dx%d, step max: %.1f ms, fast step max: %.1f ms, messages: %lld\n",
               window.width(), window.height(), Percentile(steps, 1.0), Percentile(fast_steps, 1.0),
               static_cast<long long>(dialogs.shown.size()));
  if (!last_sharp) {
    std::fprintf(stderr, "the last picture of the fast steps never became sharp\n");
    return 1;
  }
  return 0;
}

}  // namespace
}  // namespace kadrion

int main(int argc, char** argv) {
  int count = kadrion::kDefaultCount;
  if (const QByteArray env = qgetenv("KADRION_BENCH_COUNT"); !env.isEmpty()) count = env.toInt();
  double scale = 1.0;
  bool heic = false;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::string(argv[i]) == "--format") heic = std::string(argv[i + 1]) == "heic";
    if (std::string(argv[i]) == "--count") count = std::atoi(argv[i + 1]);
    if (std::string(argv[i]) == "--scale") scale = std::atof(argv[i + 1]);
  }
  if (count < 2 || count > 100000 || !(scale >= 1.0) || scale > 4.0) {
    std::fprintf(stderr,
                 "usage: bench_viewer_step [--count N (2..100000)] [--scale F (1..4)] [--format heic]\n");
    return 2;
  }
  qputenv("QT_SCALE_FACTOR", QByteArray::number(scale));
  // An offscreen screen of 1920 x 1080 without window frames, unless another platform was asked for.
  QTemporaryDir config_folder;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    const QString config = config_folder.filePath(QStringLiteral("screen.json"));
    QFile file(config);
    if (file.open(QIODevice::WriteOnly)) {
      file.write(QStringLiteral(R"({"windowFrameMargins": false, "screens": [{"name": "bench", "x": 0, "y": 0,
                 "width": %1, "height": %2, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})")
                     .arg(qRound(1920 * scale))
                     .arg(qRound(1080 * scale))
                     .toUtf8());
      file.close();
    }
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(config));
  }
  QApplication app(argc, argv);
  return kadrion::Main(count, heic);
}
