// How much faster the one-pass album read is than asking FindPicture for every picture.
// Builds a database of 50,000 entries over 100 albums (one album of 5,000 pictures, entries
// of all albums interleaved, texts of mixed lengths) and prints one "name: value" per line.

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "store/records.h"
#include "store/store_reader.h"

namespace kadrion {
namespace {

constexpr int kAlbums = 100;
constexpr int kEntries = 50000;
constexpr int kBigAlbumKey = 37;
constexpr int kBigAlbumPictures = 5000;
constexpr int kSamples = 100;  // FindPicture calls timed for the per-picture estimate

double MillisecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

template <typename F>
double MedianMs(int runs, F&& work) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    work();
    times.push_back(MillisecondsSince(start));
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

std::string Text(std::mt19937& rng, int max_length) {
  const int length = std::uniform_int_distribution<int>(0, max_length)(rng);
  return std::string(static_cast<size_t>(length), static_cast<char>('a' + length % 26));
}

// Album keys in file order: the big album's 5,000 entries spread among everyone else's.
std::vector<int> EntryKeys(std::mt19937& rng) {
  std::vector<int> keys;
  keys.insert(keys.end(), kBigAlbumPictures, kBigAlbumKey);
  for (int i = 0; static_cast<int>(keys.size()) < kEntries; ++i) {
    int key = 1 + i % (kAlbums - 1);
    if (key >= kBigAlbumKey) ++key;
    keys.push_back(key);
  }
  std::shuffle(keys.begin(), keys.end(), rng);
  return keys;
}

int Main() {
  std::mt19937 rng(2003);
  std::vector<AlbumRecord> records;
  for (int key = 1; key <= kAlbums; ++key)
    records.push_back({key, "Album " + std::to_string(key), "", "", ""});
  std::vector<PhotoEntry> entries;
  std::vector<int> next(kAlbums + 1, 1);
  for (int key : EntryKeys(rng)) {
    PhotoEntry entry;
    entry.AlbumKey = key;
    entry.PictureNumber = next[static_cast<size_t>(key)]++;
    entry.FileName = "/home/user/Pictures/album" + std::to_string(key) + "/IMG_" +
                     std::to_string(entry.PictureNumber) + ".JPG";
    entry.Title = Text(rng, 60);
    entry.Date = Text(rng, 10);
    entry.Description = Text(rng, 255);
    entries.push_back(std::move(entry));
  }
  const std::string bytes = PackDatabase(records, entries);

  char folder_pattern[] = "/tmp/kadrion_bench_store_XXXXXX";
  if (!mkdtemp(folder_pattern)) return 1;
  const std::filesystem::path folder(folder_pattern);
  const std::filesystem::path db = folder / "Photos.dat";
  std::ofstream(db, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));

  const PhotoEntry& last = entries.back();
  const double find_last = MedianMs(5, [&] {
    if (!FindPicture(db, last.AlbumKey, last.PictureNumber)) std::abort();
  });
  const double one_pass = MedianMs(5, [&] {
    if (ReadAlbumPictures(db, kBigAlbumKey).pictures.size() != kBigAlbumPictures) std::abort();
  });
  // FindPicture for every number costs one scan each, up to where that number lies; numbers
  // spread evenly over the album give a fair sample of those scans.
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kSamples; ++i) {
    const int number = 1 + i * kBigAlbumPictures / kSamples + kBigAlbumPictures / kSamples / 2;
    if (!FindPicture(db, kBigAlbumKey, number)) std::abort();
  }
  const double per_picture = MillisecondsSince(start) * kBigAlbumPictures / kSamples;

  std::printf("database_bytes: %zu\n", bytes.size());
  std::printf("find_picture_last_ms: %.3f\n", find_last);
  std::printf("one_pass_album_ms: %.3f\n", one_pass);
  std::printf("per_picture_album_ms: %.1f\n", per_picture);
  std::printf("one_pass_speedup: %.1f\n", per_picture / one_pass);

  std::error_code error;
  std::filesystem::remove_all(folder, error);
  return 0;
}

}  // namespace
}  // namespace kadrion

int main() { return kadrion::Main(); }
