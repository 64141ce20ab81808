// How fast a word is found in every caption: a database of 100,000 captioned pictures in 1,000
// albums (Russian words in titles, dates and descriptions, entries of all albums interleaved) is
// written entry by entry, then searched for a word that about one picture in a hundred holds.
// Prints search_ms (the fastest of five searches, or of `--rounds N`), search_cpu_ms (its processor
// time), results and peak_rss_mb (the whole process, the writing of the database included). Then
// the word is typed into the main window's search field (offscreen, 1280 x 800) and Enter pressed:
// results_laid_out_ms is the time until the results are the sheet's cells (the pictures found
// have small files of their own, the others none). `--pictures N` and `--albums N` change the sizes.

#include <stdlib.h>
#include <sys/resource.h>
#include <time.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "app/program.h"
#include "mainwindow/main_window.h"
#include "mainwindow/search_command.h"
#include "mainwindow/thumbnail_sheet.h"
#include "session/album_session.h"
#include "store/caption_search.h"
#include "store/records.h"
#include "support/measure.h"
#include "support/photo_corpus.h"
#include "support/scripted_dialogs.h"

namespace kadrion {
namespace {

const char* const kWords[] = {"море", "берег", "дача",  "лето",  "зима",   "бабушка", "дедушка",  "лес",
                              "река", "горы",  "город", "дом",   "собака", "кошка",   "праздник", "школа",
                              "парк", "сад",   "мост",  "озеро", "поле",   "небо",    "солнце",   "дождь"};
constexpr char kRareWord[] = "Маяк";  // searched as "маяк"

std::string Words(std::mt19937& rng, int count, bool rare) {
  std::string text;
  std::uniform_int_distribution<size_t> pick(0, std::size(kWords) - 1);
  for (int i = 0; i < count; ++i) {
    if (!text.empty()) text += ' ';
    text += kWords[pick(rng)];
  }
  if (rare) text += std::string(" ") + kRareWord;
  return text;
}

// Processor time of this process so far: on a shared machine the wall time carries whatever else runs.
double CpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

double PeakRssMb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

int Main(int argc, char** argv) {
  int pictures = 100000;
  int albums = 1000;
  int rounds = 5;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--pictures") == 0) pictures = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--albums") == 0) albums = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--rounds") == 0) rounds = std::atoi(argv[i + 1]);
  }
  if (pictures < 1 || albums < 1 || rounds < 1) return 2;

  char folder_pattern[] = "/tmp/kadrion_bench_search_XXXXXX";
  if (!mkdtemp(folder_pattern)) return 1;
  const std::filesystem::path folder(folder_pattern);
  const std::filesystem::path db = folder / "Photos.dat";
  {
    std::mt19937 rng(2003);
    std::ofstream out(db, std::ios::binary);
    std::string count(4, '\0');
    PutInt32(albums, count.data());
    out << count;
    for (int key = 1; key <= albums; ++key)
      out << PackAlbumRecord({key, "Альбом " + std::to_string(key), "", "", ""});
    std::vector<int> next(static_cast<size_t>(albums) + 1, 1);
    std::uniform_int_distribution<int> album(1, albums);
    std::uniform_int_distribution<int> hundred(0, 99);
    // The pictures the word finds are there to be shown; the others' files are not.
    const QString found_folder = QString::fromStdString((folder / "found").string());
    if (!QDir().mkpath(found_folder)) return 1;
    const QByteArray small_photo = bench::EncodePhoto(160, 120, 1, 85);
    for (int i = 0; i < pictures; ++i) {
      PhotoEntry entry;
      entry.AlbumKey = album(rng);
      entry.PictureNumber = next[static_cast<size_t>(entry.AlbumKey)]++;
      entry.FileName =
          "/home/anna/Фото/" + std::to_string(2000 + i % 20) + "/IMG_" + std::to_string(i) + ".JPG";
      entry.Title = Words(rng, 3, false);
      entry.Date =
          std::to_string(1 + i % 28) + "." + std::to_string(1 + i % 12) + "." + std::to_string(2000 + i % 20);
      const bool rare = hundred(rng) == 0;
      entry.Description = Words(rng, 12, rare);
      if (rare) {
        const QString file = found_folder + QStringLiteral("/IMG_%1.JPG").arg(i);
        if (!bench::WriteWhole(file, small_photo)) return 1;
        entry.FileName = file.toStdString();
      }
      out << PackPhotoEntry(entry);
    }
    if (!out) return 1;
  }
  const std::uintmax_t bytes = std::filesystem::file_size(db);

  double best = 1e300;
  double best_cpu = 1e300;
  size_t results = 0;
  for (int round = 0; round < rounds; ++round) {
    const double cpu = CpuMs();
    const auto start = std::chrono::steady_clock::now();
    results = SearchCaptions(db, "маяк").size();
    best = std::min(
        best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    best_cpu = std::min(best_cpu, CpuMs() - cpu);
  }
  std::printf("database_bytes: %ju\n", bytes);
  std::printf("search_ms: %.1f\n", best);
  std::printf("search_cpu_ms: %.1f\n", best_cpu);
  std::printf("results: %zu\n", results);
  std::printf("peak_rss_mb: %.1f\n", PeakRssMb());

  // The same word typed into the window, until its results are on the sheet.
  double laid_out_ms = -1;
  int cells = 0;
  {
    ScriptedDialogs dialogs;
    Program program(QString::fromStdString(folder.string()), &dialogs);
    MainWindow& window = program.Window();
    window.resize(1280, 800);
    window.show();
    window.FirstShow();
    QCoreApplication::processEvents();
    QLineEdit* field = window.findChild<QLineEdit*>(QStringLiteral("SearchEdit"));
    if (field == nullptr) return 1;
    field->setText(QStringLiteral("маяк"));
    QElapsedTimer timer;
    timer.start();
    QTest::keyClick(field, Qt::Key_Return);
    if (bench::RunUntil([&] { return program.Session().ResultsShown() && !window.Search().Running(); }, 60000,
                        1))
      laid_out_ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    cells = window.Sheet()->CellCount();
  }
  std::printf("results_laid_out_ms: %.1f\n", laid_out_ms);
  std::printf("cells: %d\n", cells);

  std::error_code error;
  std::filesystem::remove_all(folder, error);
  return results > 0 && static_cast<size_t>(cells) == results ? 0 : 1;
}

}  // namespace
}  // namespace kadrion

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // The benchmark never reads or writes the user's thumbnails.
  QTemporaryDir cache_home(QDir::temp().filePath(QStringLiteral("kadrion-bench-cache-XXXXXX")));
  if (!cache_home.isValid()) return 1;
  qputenv("XDG_CACHE_HOME", QFile::encodeName(cache_home.path()));
  QApplication app(argc, argv);
  return kadrion::Main(argc, argv);
}
