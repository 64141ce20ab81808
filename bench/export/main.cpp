// How fast an export copies an album of camera-sized files, against `cp -r` of the same files in the
// same run. Makes (once, cached in the temporary folder) 1,000 files of about 3 MB that stand for
// JPEGs (incompressible bytes: a copy does not look inside), exports an album of them to a fresh
// folder on the same file system, copies the same files with `cp -r`, and prints one "name: value"
// per line. Each runs five times, taking turns to go first, and the fastest run counts, so that
// neither pays alone for a cold page cache. `--count N` changes the number of files.

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "store/album_export.h"
#include "store/records.h"

namespace fs = std::filesystem;

namespace {

constexpr int kDefaultCount = 1000;
// The disk of a shared machine is noisy: each copy runs this many times and the fastest run counts.
constexpr int kRounds = 5;
constexpr std::uintmax_t kFileBytes = 3'000'000;

fs::path PhotoPath(const fs::path& folder, int index) {
  char name[32];
  std::snprintf(name, sizeof name, "IMG_%04d.JPG", index + 1);
  return folder / name;
}

bool MakeCorpus(const fs::path& folder, int count) {
  fs::create_directories(folder);
  std::mt19937_64 rng(42);
  std::vector<std::uint64_t> block(kFileBytes / sizeof(std::uint64_t));
  for (int i = 0; i < count; ++i) {
    const fs::path path = PhotoPath(folder, i);
    std::error_code error;
    if (fs::file_size(path, error) == block.size() * sizeof(std::uint64_t)) continue;
    for (std::uint64_t& word : block) word = rng();
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(block.data()),
              static_cast<std::streamsize>(block.size() * sizeof(block[0])));
    if (!out) return false;
  }
  return true;
}

template <typename Work>
double Ms(Work&& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  int count = kDefaultCount;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::string(argv[i]) == "--count") count = std::max(1, std::atoi(argv[i + 1]));
  }
  const fs::path base = fs::temp_directory_path() / "kadrion-bench-export-v1";
  const fs::path corpus = base / "corpus";
  if (!MakeCorpus(corpus, count)) {
    std::fprintf(stderr, "cannot make the files in %s\n", corpus.c_str());
    return 1;
  }
  const fs::path program = base / "program";
  fs::create_directories(program);
  {
    std::vector<kadrion::PhotoEntry> entries;
    for (int i = 0; i < count; ++i) {
      kadrion::PhotoEntry entry;
      entry.AlbumKey = 1;
      entry.PictureNumber = i + 1;
      entry.FileName = PhotoPath(corpus, i).string();
      entries.push_back(entry);
    }
    const std::string bytes = kadrion::PackDatabase({{1, "Big album", "", "", ""}}, entries);
    std::ofstream(program / "Photos.dat", std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }

  const fs::path export_target = base / "exported";
  const fs::path cp_target = base / "copied";
  double export_ms = 1e300;
  double cp_ms = 1e300;
  std::size_t copied = 0;
  // Each copy starts with the disk quiet: what the one before left to write back would otherwise
  // throttle the next one's writes. The two take turns going first.
  const std::string command = "cp -r '" + corpus.string() + "' '" + cp_target.string() + "'";
  const auto time_cp = [&] {
    fs::remove_all(cp_target);
    ::sync();
    cp_ms = std::min(cp_ms, Ms([&] {
                       if (std::system(command.c_str()) != 0) std::fprintf(stderr, "cp failed\n");
                     }));
  };
  const auto time_export = [&] {
    fs::remove_all(export_target);
    ::sync();
    export_ms = std::min(export_ms, Ms([&] {
                           copied = kadrion::ExportAlbums(program / "Photos.dat", export_target, {1}).copied;
                         }));
  };
  for (int round = 0; round < kRounds; ++round) {
    if (round % 2 == 0) {
      time_cp();
      time_export();
    } else {
      time_export();
      time_cp();
    }
  }
  fs::remove_all(export_target);
  fs::remove_all(cp_target);

  std::printf("files: %d\n", count);
  std::printf("copied: %zu\n", copied);
  std::printf("export_ms: %.0f\n", export_ms);
  std::printf("cp_ms: %.0f\n", cp_ms);
  std::printf("vs_cp: %.2f\n", cp_ms / export_ms);
  return copied == static_cast<std::size_t>(count) ? 0 : 1;
}
