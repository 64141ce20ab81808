// How fast SaveCaptions rewrites a large database, against copying the same file with cp and
// flushing the copy to disk. Builds a database of 50,000 entries (about 30 MB) in a temporary
// folder, stores the captions of one entry near the middle several times, and prints one
// "name: value" per line, vs_cp last (our throughput over cp's; 1 means as fast as cp).

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "store/records.h"
#include "store/store_rewrite.h"

namespace kadrion {
namespace {

constexpr int kAlbums = 50;
constexpr int kEntries = 50000;
constexpr int kRuns = 5;

double MillisecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double Median(std::vector<double> times) {
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

std::string Text(std::mt19937& rng, int max_length) {
  const int length = std::uniform_int_distribution<int>(0, max_length)(rng);
  return std::string(static_cast<size_t>(length), static_cast<char>('a' + length % 26));
}

int Main() {
  std::mt19937 rng(2003);
  std::vector<AlbumRecord> records;
  for (int key = 1; key <= kAlbums; ++key)
    records.push_back({key, "Album " + std::to_string(key), "", "", ""});
  std::vector<PhotoEntry> entries;
  std::vector<int> next(kAlbums + 1, 1);
  for (int i = 0; i < kEntries; ++i) {
    PhotoEntry entry;
    entry.AlbumKey = 1 + static_cast<int>(rng() % kAlbums);
    entry.PictureNumber = next[static_cast<size_t>(entry.AlbumKey)]++;
    entry.FileName = "/home/user/Pictures/album" + std::to_string(entry.AlbumKey) + "/IMG_" +
                     std::to_string(entry.PictureNumber) + ".JPG";
    entry.Title = Text(rng, 30);
    entry.Date = "25.03.2003";
    entry.Description = Text(rng, 90);
    entries.push_back(std::move(entry));
  }
  const PhotoEntry middle = entries[kEntries / 2];
  std::string bytes = PackDatabase(records, entries);
  entries.clear();
  entries.shrink_to_fit();

  char folder_pattern[] = "/tmp/kadrion_bench_captions_XXXXXX";
  if (!mkdtemp(folder_pattern)) return 1;
  const std::filesystem::path folder(folder_pattern);
  const std::filesystem::path db = folder / kDatabaseFileName;
  std::ofstream(db, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  const std::uint64_t db_bytes = bytes.size();
  bytes.clear();
  bytes.shrink_to_fit();

  const std::filesystem::path copy = folder / "copy.dat";
  const std::string cp_command = "cp -f '" + db.string() + "' '" + copy.string() + "'";
  std::vector<double> ours;
  std::vector<double> cp;
  for (int run = 0; run < kRuns; ++run) {
    // Each run stores different captions, so that every rewrite really changes the entry.
    const Captions captions{"Title " + std::to_string(run), "1.1.2001",
                            "Description of run " + std::to_string(run)};
    auto start = std::chrono::steady_clock::now();
    const SaveCaptionsResult result = SaveCaptions(folder, middle.AlbumKey, middle.PictureNumber, captions);
    ours.push_back(MillisecondsSince(start));
    if (result.status != SaveCaptionsStatus::kSaved) {
      std::fprintf(stderr, "SaveCaptions failed: %s\n", result.problem.c_str());
      return 1;
    }

    std::filesystem::remove(copy);
    start = std::chrono::steady_clock::now();
    if (std::system(cp_command.c_str()) != 0) return 1;
    const int fd = ::open(copy.c_str(), O_RDONLY);
    if (fd < 0 || ::fsync(fd) != 0) return 1;
    ::close(fd);
    cp.push_back(MillisecondsSince(start));
  }
  const double ours_ms = Median(ours);
  const double cp_ms = Median(cp);
  const double mb = static_cast<double>(db_bytes) / 1e6;
  std::printf("database_bytes: %llu\n", static_cast<unsigned long long>(db_bytes));
  std::printf("save_captions_ms: %.1f\n", ours_ms);
  std::printf("db_mb_per_s: %.1f\n", mb / (ours_ms / 1000.0));
  std::printf("cp_sync_ms: %.1f\n", cp_ms);
  std::printf("cp_mb_per_s: %.1f\n", mb / (cp_ms / 1000.0));
  std::printf("vs_cp: %.2f\n", cp_ms / ours_ms);

  std::error_code error;
  std::filesystem::remove_all(folder, error);
  return 0;
}

}  // namespace
}  // namespace kadrion

int main() { return kadrion::Main(); }
