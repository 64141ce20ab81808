// Feeds arbitrary bytes to every reader of the album database as "Photos.dat". A reader may
// refuse the file with StoreError; anything else (a crash, another exception, a sanitizer
// report, the one-pass album read disagreeing with lookups one by one) is a finding.

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "store/store_error.h"
#include "store/store_reader.h"
#include "store/store_scanner.h"

namespace {

const std::filesystem::path& DatabaseFile() {
  static const std::filesystem::path path = [] {
    static char pattern[] = "/tmp/kadrion_store_fuzz_XXXXXX";
    if (!mkdtemp(pattern)) std::abort();
    std::atexit([] {
      std::error_code error;
      std::filesystem::remove_all(pattern, error);
    });
    return std::filesystem::path(pattern) / "Photos.dat";
  }();
  return path;
}

void WriteInput(const uint8_t* data, size_t size) {
  const int fd = ::open(DatabaseFile().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) std::abort();
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n <= 0) std::abort();
    done += static_cast<size_t>(n);
  }
  ::close(fd);
}

template <typename F>
void Try(F&& read) {
  try {
    read();
  } catch (const kadrion::StoreError&) {
  }
}

void CheckOnePassAgrees(const std::filesystem::path& db, std::int32_t key) {
  Try([&] {
    // Pictures before any damage are handed back; each must be what a lookup finds.
    const std::vector<kadrion::AlbumPicture> pictures = kadrion::ReadAlbumPictures(db, key).pictures;
    // Lookups one by one are quadratic; compare the first few and the one after the last.
    const size_t n = std::min<size_t>(pictures.size(), 8);
    for (size_t i = 0; i < n; ++i) {
      const auto found = kadrion::FindPicture(db, key, static_cast<std::int32_t>(i + 1));
      if (!found || !(*found == static_cast<const kadrion::Picture&>(pictures[i]))) std::abort();
    }
    if (pictures.size() < INT32_MAX &&
        kadrion::FindPicture(db, key, static_cast<std::int32_t>(pictures.size() + 1)))
      std::abort();
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::filesystem::path& db = DatabaseFile();
  WriteInput(data, size);

  Try([&] { kadrion::ReadAlbumList(db); });
  Try([&] { kadrion::FindAlbum(db, 1); });
  Try([&] { kadrion::ReadAlbumRecordAt(db, 0); });
  Try([&] { kadrion::ReadAlbumRecordAt(db, 1); });
  Try([&] { kadrion::FindPicture(db, 1, 1); });

  // The key of the first entry, so that the album walk finds something to compare.
  std::int32_t first_key = 1;
  Try([&] {
    kadrion::StoreScanner scanner(db);
    const std::int32_t count = scanner.AlbumCount();
    for (std::int32_t i = 0; i < count; ++i) scanner.ReadAlbumRecord(i);
    bool first = true;
    bool read = false;
    while (scanner.NextEntry()) {
      if (first) first_key = scanner.header().AlbumKey;
      first = false;
      // Alternate reading and skipping so both paths meet every kind of damage.
      read = !read;
      if (read) scanner.ReadEntry();
    }
  });
  CheckOnePassAgrees(db, 1);
  if (first_key != 1) CheckOnePassAgrees(db, first_key);
  return 0;
}
