// How fast the moved pictures of an album are found, against a plain `find` over the same tree in
// the same run. Makes a folder tree of 20,000 small files (20 folders of 10 folders of 100 files;
// the files are never opened, so their contents do not matter), and looks for 1,000 missing
// pictures that lay under another folder, each with its old size. Each search runs five times,
// taking turns with `find`, and the fastest run of each counts. Prints find_moved_ms, find_ms,
// vs_find (the first over the second), the same for processor time (_cpu_ms, vs_find_cpu: the
// wall time of a shared machine carries whatever else runs) and found. `--files N` changes the number of
// files.

#include <stdlib.h>
#include <sys/resource.h>
#include <sys/time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "store/moved_pictures.h"

namespace fs = std::filesystem;

namespace {

// Processor time of this process and of its finished children, in milliseconds.
double CpuMs() {
  double ms = 0;
  for (const int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
    rusage usage{};
    getrusage(who, &usage);
    for (const timeval& t : {usage.ru_utime, usage.ru_stime}) ms += t.tv_sec * 1e3 + t.tv_usec / 1e3;
  }
  return ms;
}

// The wall time and the processor time the work took. On a shared machine the wall time carries
// whatever else runs; the processor time does not.
struct Times {
  double wall = 1e300;
  double cpu = 1e300;
};

template <typename Work>
void Measure(Times& best, Work&& work) {
  const double cpu = CpuMs();
  const auto start = std::chrono::steady_clock::now();
  work();
  best.wall = std::min(
      best.wall, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  best.cpu = std::min(best.cpu, CpuMs() - cpu);
}

int Main(int argc, char** argv) {
  int files = 20000;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--files") == 0) files = std::atoi(argv[i + 1]);
  }
  if (files < 1000) return 2;
  constexpr int kPerFolder = 100;
  constexpr int kMissing = 1000;

  char folder_pattern[] = "/tmp/kadrion_bench_find_moved_XXXXXX";
  if (!mkdtemp(folder_pattern)) return 1;
  const fs::path root(folder_pattern);
  std::vector<kadrion::MissingPicture> missing;
  const int stride = std::max(1, files / kMissing);
  for (int i = 0; i < files; ++i) {
    const int folder = i / kPerFolder;
    const std::string relative = "Год " + std::to_string(folder / 10) + "/Альбом " +
                                 std::to_string(folder % 10) + "/IMG_" + std::to_string(i % kPerFolder) +
                                 ".JPG";
    const fs::path file = root / "new" / relative;
    if (i % kPerFolder == 0) fs::create_directories(file.parent_path());
    const std::uintmax_t size = 1 + static_cast<std::uintmax_t>(i % 7);
    std::ofstream(file, std::ios::binary) << std::string(size, 'x');
    if (i % stride == 0 && static_cast<int>(missing.size()) < kMissing)
      missing.push_back({"/home/anna/Фото/" + relative, size});
  }

  const std::string find_command = "find '" + (root / "new").string() + "' > /dev/null";
  Times moved;
  Times plain_find;
  size_t found = 0;
  for (int round = 0; round < 5; ++round) {
    const auto search = [&] {
      Measure(moved, [&] {
        const kadrion::MovedSearch result = kadrion::FindMovedPictures(root / "new", missing);
        found = static_cast<size_t>(std::count_if(result.found.begin(), result.found.end(),
                                                  [](const auto& f) { return f.has_value(); }));
      });
    };
    const auto plain = [&] {
      Measure(plain_find, [&] {
        if (std::system(find_command.c_str()) != 0) std::fprintf(stderr, "find failed\n");
      });
    };
    if (round % 2 == 0) {
      search();
      plain();
    } else {
      plain();
      search();
    }
  }
  std::printf("files: %d\n", files);
  std::printf("missing: %zu\n", missing.size());
  std::printf("found: %zu\n", found);
  std::printf("find_moved_ms: %.1f\n", moved.wall);
  std::printf("find_ms: %.1f\n", plain_find.wall);
  std::printf("vs_find: %.2f\n", moved.wall / plain_find.wall);
  std::printf("find_moved_cpu_ms: %.1f\n", moved.cpu);
  std::printf("find_cpu_ms: %.1f\n", plain_find.cpu);
  std::printf("vs_find_cpu: %.2f\n", moved.cpu / plain_find.cpu);

  std::error_code error;
  fs::remove_all(root, error);
  return found == missing.size() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) { return Main(argc, argv); }
