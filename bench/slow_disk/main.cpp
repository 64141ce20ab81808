// How the window answers while its pictures lie on a slow disk (a NAS, a USB disk that spins up):
// an album of camera photos (each with a 160 x 120 EXIF preview) behind the slow-disk harness, where
// every file operation first waits 5 ms, then 20 ms, then 50 ms, and the kernel keeps what it learnt
// of a file 3 s, as a network client does. A heartbeat timer on the interface thread fires every 5 ms;
// the longest gap between two beats is how long the window could not answer. For each latency the
// run opens the album, scrolls to the end and back a page at a time, opens the viewer and steps 20
// times, opens the properties window, and builds an album from a folder of as many files through the
// add-album flow; then the program starts again on the thumbnails it wrote and opens the album once
// more. All of it again in a window as wide as the screen, whose cells are larger than a normal
// thumbnail ("wide_" before the latency), then the same opening, cold and warm, on photos without a
// preview ("plain_"). It prints one "name: value" per line:
//   <phase>_<latency>ms_max_stall_ms   the longest gap between heartbeats in that phase
//                                      (phases: open, scroll, viewer, properties, add_album; a warm
//                                      opening is open_<latency>ms_warm); a phase ends when every
//                                      picture in view has arrived
//   <phase>_<latency>ms_max_stall_on_core_ms   of that gap, the time the interface thread ran
//   <phase>_<latency>ms_max_stall_blocked_ms   of that gap, the time it neither ran nor waited for a
//                                      core: blocked in a call (a file on the disk, a lock) or
//                                      asleep until the next beat
//   <latency>ms[_warm]_first_cells_ms  from asking for the album to the first paint of the sheet
//                                      holding its first screen of cells (their frames and names)
//   <latency>ms[_warm]_first_screen_ms from asking for the album until every picture of its first
//                                      screen has arrived (warm: the program started again on a
//                                      filled thumbnail cache)
//   <latency>ms[_warm]_ops_per_picture[_KIND]   what opening the album asked of the disk a picture,
//                                      in all and by kind (lookup, getattr, open, read, release),
//                                      once every picture's facts and the pictures near the view are in
//   <latency>ms[_warm]_reading_threads the reading pool's size once the album is open
//   <latency>ms[_warm]_cell_px         the longer side of a cell's picture
//   <latency>ms_disk_operations        what the disk was asked for in the first run at that latency
//   <latency>ms_interface_thread_disk_operations   what the interface thread asked of it (goal: 0)
// `--count N` changes the number of photos (200 by default); `--latency MS` runs one latency only;
// `--camera-only` leaves the plain photos out; `--threads N` gives the decode pool N threads instead
// of one per core; `--stall-stacks MS` prints where the interface thread was whenever a beat is more
// than MS late (to stderr); `--trace` prints when each cell of the first screen got its facts and its
// picture (to stderr).
// Needs /dev/fuse and root to mount the disk; says why and ends without figures where it cannot.

#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/program.h"
#include "app/viewer_launcher.h"
#include "dialogs/add_album_dialog.h"
#include "dialogs/properties_window.h"
#include "mainwindow/album_view.h"
#include "mainwindow/main_window.h"
#include "mainwindow/thumbnail_sheet.h"
#include "mainwindow/window_commands.h"
#include "picture/decode_service.h"
#include "session/album_session.h"
#include "support/measure.h"
#include "support/photo_corpus.h"
#include "support/scripted_dialogs.h"
#include "support/slow_disk.h"
#include "support/stall_stacks.h"
#include "viewer/viewer_window.h"

namespace kadrion {
namespace {

constexpr int kDefaultCount = 200;
constexpr int kHeartbeatMs = 5;
constexpr int kViewerSteps = 20;
constexpr int kScrollPaceMs = 100;
constexpr int kStepPaceMs = 150;
// A window as wide as the screen, whose cells are larger than the desktop's normal thumbnails.
constexpr QSize kWideWindow(1600, 900);
constexpr qint64 kWaitLimitMs = 600'000;

// The calling thread's time so far on a core and waiting for one, from the scheduler's statistics.
struct ThreadTimes {
  qint64 on_core_ns = 0;
  qint64 waiting_ns = 0;
};

ThreadTimes ReadThreadTimes() {
  std::ifstream schedstat("/proc/thread-self/schedstat");
  ThreadTimes times;
  schedstat >> times.on_core_ns >> times.waiting_ns;
  return times;
}

// A timer on the interface thread that keeps the longest gap between its beats since Restart(), and
// how the thread spent that gap: running, waiting for a core (a busy machine), or else blocked (a
// file call, a lock).
class Heartbeat {
 public:
  struct Gap {
    double ms = 0;
    double on_core_ms = 0;
    double blocked_ms = 0;
  };

  explicit Heartbeat(int stall_stacks_ms) {
    if (stall_stacks_ms > 0) stall_stacks_ = std::make_unique<bench::StallStacks>(stall_stacks_ms);
    clock_.start();
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(kHeartbeatMs);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Beat(); });
    timer_.start();
  }
  void Restart() {
    last_ns_ = clock_.nsecsElapsed();
    last_times_ = ReadThreadTimes();
    longest_ = {};
  }
  // The longest gap so far, the one still open included.
  Gap Longest() {
    Beat();
    return longest_;
  }

 private:
  void Beat() {
    if (stall_stacks_) stall_stacks_->Beat();
    const qint64 now = clock_.nsecsElapsed();
    const ThreadTimes times = ReadThreadTimes();
    const double gap_ms = static_cast<double>(now - last_ns_) / 1e6;
    if (gap_ms > longest_.ms) {
      const double on_core_ms = static_cast<double>(times.on_core_ns - last_times_.on_core_ns) / 1e6;
      const double waiting_ms = static_cast<double>(times.waiting_ns - last_times_.waiting_ns) / 1e6;
      longest_ = {gap_ms, on_core_ms, std::max(0.0, gap_ms - on_core_ms - waiting_ms)};
    }
    last_ns_ = now;
    last_times_ = times;
  }

  QElapsedTimer clock_;
  QTimer timer_;
  qint64 last_ns_ = 0;
  ThreadTimes last_times_;
  Gap longest_;
  std::unique_ptr<bench::StallStacks> stall_stacks_;
};

// Notes the first paint of the sheet that shows the first cell's frame.
class FirstCellsPaint : public QObject {
 public:
  explicit FirstCellsPaint(ThumbnailSheet* sheet) : sheet_(sheet) { sheet_->installEventFilter(this); }
  void Start() {
    clock_.start();
    painted_ms_ = -1;
  }
  double PaintedMs() const { return painted_ms_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == sheet_ && event->type() == QEvent::Paint && painted_ms_ < 0 && clock_.isValid() &&
        sheet_->CellCount() > 0 && sheet_->PictureInView(0)) {
      painted_ms_ = clock_.nsecsElapsed() / 1e6;
    }
    return false;
  }

 private:
  ThumbnailSheet* sheet_;
  QElapsedTimer clock_;
  double painted_ms_ = -1;
};

// Every picture in view has arrived: its thumbnail, or the fallback picture of a file that cannot be
// shown.
bool ViewFilled(const ThumbnailSheet& sheet) {
  if (sheet.CellCount() == 0) return false;
  for (int i = 0; i < sheet.CellCount(); ++i) {
    if (sheet.PictureInView(i) && sheet.CellImage(i).isNull()) return false;
  }
  return true;
}

// Hard links to the corpus's photos in `folder` (copies where the corpus lies on another disk).
bool LinkPhotos(const QDir& corpus, const QString& folder, int count, std::vector<QString>& names) {
  if (!QDir().mkpath(folder)) return false;
  for (int i = 0; i < count; ++i) {
    const QString from = bench::PhotoPath(corpus, i);
    const QString name = QFileInfo(from).fileName();
    const QString to = folder + QLatin1Char('/') + name;
    if (::link(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0 &&
        !QFile::copy(from, to)) {
      return false;
    }
    names.push_back(name);
  }
  return true;
}

void PressRight(ViewerWindow* viewer) {
  QWidget* target = viewer->focusWidget() != nullptr ? viewer->focusWidget() : viewer;
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_Right, Qt::NoModifier);
  QApplication::sendEvent(target, &release);
}

// Moves the scroll bar a page at a time, at a user's pace, until `to`.
void ScrollTo(QScrollBar* bar, int to) {
  while (bar->value() != to) {
    const int step = std::max(bar->pageStep(), 1);
    bar->setValue(to > bar->value() ? std::min(to, bar->value() + step) : std::max(to, bar->value() - step));
    bench::RunFor(kScrollPaceMs);
  }
}

using Figures = std::vector<std::pair<QByteArray, double>>;

// The picture corpora: camera photos with their EXIF preview, and photos without one (a cell's picture
// then needs the whole file). Figures of the second are named with "plain_" before them.
struct Corpus {
  QDir folder;
  bool camera = true;
  QByteArray prefix;
  QSize window;  // the main window's size, the program's own when invalid
};

// Opens the album of `program`'s first window on the slow disk and measures it: the first screen,
// what it asked of the disk a picture, and the longest stall. `name` is the figures' latency part.
bool OpenAlbum(Program& program, SlowDisk& disk, int count, const QByteArray& name, bool trace_cells,
               Heartbeat& heartbeat, Figures& figures) {
  MainWindow& window = program.Window();
  ThumbnailSheet* sheet = window.Sheet();
  FirstCellsPaint first_cells(sheet);
  const SlowDisk::Stats before_open = disk.Counted();
  heartbeat.Restart();
  first_cells.Start();
  QElapsedTimer open_clock;
  open_clock.start();
  window.Album().OpenAlbum(1);
  // When each cell got its facts and its picture, as the event loop saw them.
  std::map<int, std::pair<double, double>> cells;
  const auto trace = [&] {
    const double now = static_cast<double>(open_clock.nsecsElapsed()) / 1e6;
    for (int i = 0; i < sheet->CellCount(); ++i) {
      if (!sheet->PictureInView(i)) continue;
      auto& [facts_ms, shown_ms] = cells.try_emplace(i, -1.0, -1.0).first->second;
      const SessionPicture* picture = program.Session().PictureAt(i);
      if (facts_ms < 0 && picture != nullptr && picture->facts) facts_ms = now;
      if (shown_ms < 0 && !sheet->CellImage(i).isNull()) shown_ms = now;
    }
  };
  const bool opened = bench::RunUntilEachMs(
      [&] {
        trace();
        return first_cells.PaintedMs() >= 0 && sheet->CellCount() == count && ViewFilled(*sheet);
      },
      kWaitLimitMs);
  if (trace_cells) {
    for (const auto& [index, times] : cells)
      std::fprintf(stderr, "%s cell %d: facts %.0f ms, shown %.0f ms\n", name.constData(), index, times.first,
                   times.second);
  }
  const double first_screen_ms = static_cast<double>(open_clock.nsecsElapsed()) / 1e6;
  const Heartbeat::Gap gap = heartbeat.Longest();
  figures.emplace_back("open_" + name + "_max_stall_ms", gap.ms);
  figures.emplace_back("open_" + name + "_max_stall_on_core_ms", gap.on_core_ms);
  figures.emplace_back("open_" + name + "_max_stall_blocked_ms", gap.blocked_ms);
  figures.emplace_back(name + "_first_cells_ms", first_cells.PaintedMs());
  figures.emplace_back(name + "_first_screen_ms", first_screen_ms);
  figures.emplace_back(name + "_cell_px",
                       std::max(sheet->CellImage(0).width(), sheet->CellImage(0).height()));
  if (!opened) {
    std::fprintf(stderr, "the album did not open (%d cells)\n", sheet->CellCount());
    return false;
  }
  // What the open cost the disk a picture, once the facts of every picture and the pictures near
  // the view are in.
  const auto all_facts = [&] {
    for (int i = 0; i < sheet->CellCount(); ++i) {
      const SessionPicture* picture = program.Session().PictureAt(i);
      if (picture == nullptr || !picture->facts) return false;
    }
    return true;
  };
  bench::RunUntilEachMs(
      [&] {
        return all_facts() && !sheet->Decoding() && program.Decoder().ReadingPool().activeThreadCount() == 0;
      },
      kWaitLimitMs);
  const SlowDisk::Stats after_open = disk.Counted();
  const auto per_picture = [count](qint64 from, qint64 to) { return static_cast<double>(to - from) / count; };
  figures.emplace_back(name + "_ops_per_picture", per_picture(before_open.operations, after_open.operations));
  figures.emplace_back(name + "_ops_per_picture_lookup",
                       per_picture(before_open.lookups, after_open.lookups));
  figures.emplace_back(name + "_ops_per_picture_getattr",
                       per_picture(before_open.getattrs, after_open.getattrs));
  figures.emplace_back(name + "_ops_per_picture_open", per_picture(before_open.opens, after_open.opens));
  figures.emplace_back(name + "_ops_per_picture_read", per_picture(before_open.reads, after_open.reads));
  figures.emplace_back(name + "_ops_per_picture_release",
                       per_picture(before_open.releases, after_open.releases));
  figures.emplace_back(name + "_reading_threads", program.Decoder().ReadingThreads());
  return true;
}

// A program on the album of the slow disk, its window shown.
struct ProgramOnDisk {
  ScriptedDialogs dialogs;  // records the texts; a benchmark answers no question
  Program program;
  ProgramOnDisk(const QString& folder, const QString& thumbnails, int threads, QSize window)
      : program(folder, &dialogs) {
    program.Decoder().SetThumbnailFolder(thumbnails);
    if (threads > 0) program.Decoder().SetMaxThreads(threads);
    program.Window().show();
    program.Window().FirstShow();
    if (window.isValid()) program.Window().resize(window);
  }
};

// The first run of one latency on an empty thumbnail cache: the opening, then (for camera photos) the
// other phases.
template <typename Figure>
bool FirstRun(ProgramOnDisk& started, SlowDisk& disk, int count, int latency_ms, const QByteArray& latency,
              bool all_phases, bool trace_cells, Heartbeat& heartbeat, Figures& figures,
              const Figure& figure) {
  Program& program = started.program;
  ScriptedDialogs& dialogs = started.dialogs;
  MainWindow& window = program.Window();
  ThumbnailSheet* sheet = window.Sheet();
  auto* bar = window.findChild<QScrollBar*>(QStringLiteral("ScrollBar1"));
  if (bar == nullptr) {
    std::fprintf(stderr, "the sheet's scroll bar was not found\n");
    return false;
  }
  bench::RunFor(200);
  disk.SetDelay(latency_ms);
  const qint64 operations_before = disk.Counted().operations;
  disk.WatchThisThread();
  if (!OpenAlbum(program, disk, count, latency, trace_cells, heartbeat, figures)) return false;
  if (!all_phases) return true;

  // Scroll to the end and back, a page at a time.
  heartbeat.Restart();
  ScrollTo(bar, bar->maximum());
  const bool scrolled_down = bench::RunUntilEachMs([&] { return ViewFilled(*sheet); }, kWaitLimitMs);
  ScrollTo(bar, 0);
  const bool scrolled =
      scrolled_down && bench::RunUntilEachMs([&] { return ViewFilled(*sheet); }, kWaitLimitMs);
  figure("scroll", heartbeat.Longest());
  if (!scrolled) {
    std::fprintf(stderr, "the scrolled-to pictures did not arrive\n");
    return false;
  }

  // The viewer on picture 1, then 20 steps forward, each waited for until it painted.
  heartbeat.Restart();
  ViewerWindow* viewer = nullptr;
  bool painted = false;
  {
    const QMetaObject::Connection connection =
        QObject::connect(&program.Viewers(), &ViewerLauncher::ViewerOpened, [&](ViewerWindow* opened_viewer) {
          viewer = opened_viewer;
          QObject::connect(viewer, &ViewerWindow::PicturePainted, viewer,
                           [&painted](bool) { painted = true; });
        });
    emit sheet->CellDoubleClicked(0);
    QObject::disconnect(connection);
  }
  bool stepped = viewer != nullptr && bench::RunUntilEachMs([&] { return painted; }, kWaitLimitMs);
  for (int index = 1; stepped && index <= std::min(kViewerSteps, count - 1); ++index) {
    painted = false;
    PressRight(viewer);
    stepped = bench::RunUntilEachMs([&] { return painted && viewer->CurrentIndex() == index; }, kWaitLimitMs);
    bench::RunFor(kStepPaceMs);
  }
  if (viewer != nullptr) viewer->close();
  bench::RunFor(100);
  figure("viewer", heartbeat.Longest());
  if (!stepped) {
    std::fprintf(stderr, "the viewer did not step through the pictures\n");
    return false;
  }

  // The properties window of picture 1 (which opens once the file was looked at), open for a second,
  // then closed.
  heartbeat.Restart();
  program.Session().SetSelectedIndex(0);
  window.Commands().ShowProperties();
  bench::RunUntilEachMs([&] { return !window.findChildren<PropertiesWindow*>().isEmpty(); }, kWaitLimitMs);
  bench::RunFor(1000);
  const QList<PropertiesWindow*> properties = window.findChildren<PropertiesWindow*>();
  for (PropertiesWindow* shown : properties) shown->close();
  bench::RunFor(100);
  figure("properties", heartbeat.Longest());
  if (properties.isEmpty()) {
    std::fprintf(stderr, "the properties window did not open\n");
    return false;
  }

  // An album from the folder of the other photos, through the add-album dialog (answered OK).
  heartbeat.Restart();
  // OK once the dialog has looked at the given path (off the interface thread) and filled the folder in.
  dialogs.dialog_scripts.append([](QDialog& dialog) {
    const auto& add = static_cast<const AddAlbumDialog&>(dialog);
    const bool checked = bench::RunUntilEachMs([&] { return !add.CheckingPath(); }, kWaitLimitMs);
    return static_cast<int>(checked ? QDialog::Accepted : QDialog::Rejected);
  });
  const int albums_before = static_cast<int>(program.Session().OpenAlbumKey());
  window.Album().AddAlbumFrom(disk.Path(QStringLiteral("more")));
  const bool added =
      bench::RunUntilEachMs([&] { return program.Session().OpenAlbumKey() != albums_before; },
                            kWaitLimitMs) &&
      bench::RunUntilEachMs([&] { return sheet->CellCount() == count && ViewFilled(*sheet); }, kWaitLimitMs);
  figure("add_album", heartbeat.Longest());
  const SlowDisk::Stats counted = disk.Counted();
  figures.emplace_back(latency + "_disk_operations",
                       static_cast<double>(counted.operations - operations_before));
  figures.emplace_back(latency + "_interface_thread_disk_operations",
                       static_cast<double>(counted.watched_operations));
  if (!added) {
    std::fprintf(stderr, "the added album did not open (messages: %s)\n",
                 qPrintable(dialogs.shown.join(" | ")));
    return false;
  }
  return true;
}

// One latency: every phase on a fresh program, disk and thumbnail cache (only the opening for a plain
// corpus), then the opening again in a program started anew on the cache filled. False when a phase
// did not come to its end.
bool RunLatency(const Corpus& corpus, int count, int latency_ms, int threads, int stall_stacks_ms,
                bool trace_cells, Figures& figures) {
  SlowDisk disk;
  if (!disk.Mounted()) {
    std::fprintf(stderr, "the slow disk could not be mounted\n");
    return false;
  }
  std::vector<QString> album_names, added_names;
  if (!LinkPhotos(corpus.folder, disk.Source() + QStringLiteral("/album"), count, album_names) ||
      (corpus.camera &&
       !LinkPhotos(corpus.folder, disk.Source() + QStringLiteral("/more"), count, added_names))) {
    std::fprintf(stderr, "cannot lay the photos out on the slow disk\n");
    return false;
  }
  QTemporaryDir program_folder;
  QTemporaryDir thumbnail_home;
  const QString thumbnails = thumbnail_home.filePath(QStringLiteral("thumbnails"));
  {
    std::vector<QString> files;
    for (const QString& name : album_names) files.push_back(disk.Path(QStringLiteral("album/") + name));
    if (!bench::WriteOneAlbumDatabase(program_folder.filePath(QStringLiteral("Photos.dat")), "Slow album",
                                      files)) {
      std::fprintf(stderr, "cannot write Photos.dat\n");
      return false;
    }
  }
  const QByteArray latency = corpus.prefix + QByteArray::number(latency_ms) + "ms";
  const auto figure = [&](const char* phase, const Heartbeat::Gap& gap) {
    const QByteArray name = phase + ("_" + latency) + "_max_stall";
    figures.emplace_back(name + "_ms", gap.ms);
    figures.emplace_back(name + "_on_core_ms", gap.on_core_ms);
    figures.emplace_back(name + "_blocked_ms", gap.blocked_ms);
  };
  Heartbeat heartbeat(stall_stacks_ms);
  {
    ProgramOnDisk started(program_folder.path(), thumbnails, threads, corpus.window);
    if (!FirstRun(started, disk, count, latency_ms, latency, corpus.camera, trace_cells, heartbeat, figures,
                  figure))
      return false;
    // Every thumbnail made is in the cache before the program ends.
    bench::RunUntilEachMs([&] { return started.program.Decoder().PendingCacheWrites() == 0; }, kWaitLimitMs);
  }
  // The program started again on the thumbnails of the first run, once the kernel has forgotten what
  // it knew of the files.
  bench::RunFor((SlowDisk::kNfsCacheSeconds + 1) * 1000);
  ProgramOnDisk restarted(program_folder.path(), thumbnails, threads, corpus.window);
  bench::RunFor(200);
  return OpenAlbum(restarted.program, disk, count, latency + "_warm", trace_cells, heartbeat, figures);
}

int Main(int count, const std::vector<int>& latencies, int threads, int stall_stacks_ms, bool trace_cells,
         bool plain) {
  if (const std::optional<QString> why = SlowDisk::Unavailable()) {
    std::printf("skipped: %s\n", qPrintable(*why));
    return 0;
  }
  std::vector<Corpus> corpora{{bench::CorpusFolder(true), true, "", {}},
                              {bench::CorpusFolder(true), true, "wide_", kWideWindow}};
  if (plain) corpora.push_back({bench::CorpusFolder(false), false, "plain_", {}});
  for (const Corpus& corpus : corpora) {
    if (corpus.window.isValid()) continue;  // the same pictures as another corpus
    if (!QDir().mkpath(corpus.folder.path()) || !bench::MakeCorpus(corpus.folder, count, corpus.camera)) {
      std::fprintf(stderr, "cannot make the pictures in %s\n", qPrintable(corpus.folder.path()));
      return 1;
    }
  }
  std::printf("pictures: %d\n", count);
  std::fflush(stdout);
  bool all = true;
  for (const Corpus& corpus : corpora) {
    for (const int latency : latencies) {
      Figures figures;
      all = RunLatency(corpus, count, latency, threads, stall_stacks_ms, trace_cells, figures) && all;
      for (const auto& [name, value] : figures) std::printf("%s: %.1f\n", name.constData(), value);
      std::fflush(stdout);
    }
  }
  return all ? 0 : 1;
}

}  // namespace
}  // namespace kadrion

int main(int argc, char** argv) {
  int count = kadrion::kDefaultCount;
  std::vector<int> latencies{5, 20, 50};
  int threads = 0;
  int stall_stacks_ms = 0;
  bool trace_cells = false;
  bool plain = true;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--trace") trace_cells = true;
    if (std::string(argv[i]) == "--camera-only") plain = false;
  }
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::string(argv[i]) == "--count") count = std::atoi(argv[i + 1]);
    if (std::string(argv[i]) == "--latency") latencies = {std::atoi(argv[i + 1])};
    if (std::string(argv[i]) == "--threads") threads = std::atoi(argv[i + 1]);
    if (std::string(argv[i]) == "--stall-stacks") stall_stacks_ms = std::atoi(argv[i + 1]);
  }
  if (count < 2 || count > 10000 || latencies.front() < 0 || latencies.front() > 10000 || threads < 0 ||
      threads > 64 || stall_stacks_ms < 0) {
    std::fprintf(
        stderr,
        "usage: bench_slow_disk [--count N (2..10000)] [--latency MS (0..10000)] [--threads N (1..64)] "
        "[--stall-stacks MS]\n");
    return 2;
  }
  // An offscreen screen of 1600 x 1000 without window frames, unless another platform was asked for.
  QTemporaryDir config_folder;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    const QString config = config_folder.filePath(QStringLiteral("screen.json"));
    QFile file(config);
    if (file.open(QIODevice::WriteOnly)) {
      file.write(R"({"windowFrameMargins": false, "screens": [{"name": "bench", "x": 0, "y": 0,
                 "width": 1600, "height": 1000, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
      file.close();
    }
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(config));
  }
  // The shared thumbnail cache of the run's own, so that every run starts cold.
  QTemporaryDir cache_home;
  qputenv("XDG_CACHE_HOME", QFile::encodeName(cache_home.path()));
  QApplication app(argc, argv);
  return kadrion::Main(count, latencies, threads, stall_stacks_ms, trace_cells, plain);
}
