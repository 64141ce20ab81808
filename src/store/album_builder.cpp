#include "store/album_builder.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <optional>
#include <stdexcept>

#include "common/atomic_replace.h"
#include "common/path_text.h"
#include "common/picture_formats.h"
#include "store/folder_listing.h"
#include "store/in_place_write.h"
#include "store/records.h"
#include "store/store_error.h"
#include "store/store_rewrite.h"
#include "store/store_scanner.h"
#include "store/text255.h"

namespace kadrion {
namespace {

namespace fs = std::filesystem;

std::string JoinPath(std::string_view folder, std::string_view name) {
  std::string path(folder);
  if (!path.ends_with('/')) path += '/';
  path += name;
  return path;
}

// The numbers new pictures of an album take: the smallest from 1 up that the album does not
// use yet, so that the album, shown up to its first missing number, shows every one of them.
class FreeNumbers {
 public:
  explicit FreeNumbers(std::vector<std::int32_t> used) : used_(std::move(used)) {
    std::sort(used_.begin(), used_.end());
    used_.erase(std::unique(used_.begin(), used_.end()), used_.end());
  }

  // Nothing once every number up to INT32_MAX is taken.
  std::optional<std::int32_t> Next() {
    while (next_used_ < used_.size() && used_[next_used_] < candidate_) ++next_used_;
    while (next_used_ < used_.size() && used_[next_used_] == candidate_) {
      ++candidate_;
      ++next_used_;
    }
    if (candidate_ > INT32_MAX) return std::nullopt;
    return static_cast<std::int32_t>(candidate_++);
  }

 private:
  std::vector<std::int32_t> used_;
  size_t next_used_ = 0;
  std::int64_t candidate_ = 1;
};

// The entries for `paths` numbered from `numbers`, with the paths that cannot be stored set
// aside (they take no number).
struct PackedPictures {
  std::string bytes;
  AddedPictures added;
};

PackedPictures PackPictures(const fs::path& db, std::int32_t key, FreeNumbers numbers,
                            const std::vector<std::string>& paths) {
  PackedPictures packed;
  packed.added.AlbumKey = key;
  for (const std::string& path : paths) {
    PhotoEntry entry;
    entry.AlbumKey = key;
    entry.FileName = path;
    try {
      packed.bytes += PackPhotoEntry(entry);  // the number is put in below, once the path fits
    } catch (const TextError&) {
      packed.added.unstorable.push_back(path);
      continue;
    }
    const std::optional<std::int32_t> number = numbers.Next();
    if (!number) {
      throw StoreError(StoreError::Kind::kCannotWrite, db, std::nullopt,
                       "в альбоме заняты все номера картинок");
    }
    PutInt32(*number, packed.bytes.data() + packed.bytes.size() - kEntryHeaderSize + kEntryNumberAt);
    packed.added.stored.push_back(path);
    packed.added.numbers.push_back(*number);
  }
  return packed;
}

// A path as it is stored: a relative one would name another file whenever the program runs
// from another folder, so it is taken from the current folder now.
std::string Absolute(std::string_view path) {
  if (path.empty() || fs::path(path).is_absolute()) return std::string(path);
  return (fs::current_path() / fs::path(path)).string();
}

// Walks `folder` in album order (its listing and, with `include_subfolders`, each enterable
// sub-folder at its place, depth first) and hands every file's path and name to `visit`. False from
// `go_on` (told how many files `visit` took after each folder listed) stops the walk.
void WalkFolder(std::string_view folder, bool include_subfolders, const ScanProgress& go_on,
                const std::function<bool(const std::string& folder, const std::string& name)>& visit) {
  size_t taken = 0;
  // Depth first without recursion, so that no depth of folders can exhaust the stack.
  struct Level {
    std::string path;
    std::vector<FolderItem> items;
    size_t next = 0;
  };
  std::vector<Level> levels;
  levels.push_back({std::string(folder), ListFolder(fs::path(folder)), 0});
  if (go_on && !go_on(0)) return;
  while (!levels.empty()) {
    Level& level = levels.back();
    if (level.next == level.items.size()) {
      levels.pop_back();
      continue;
    }
    const FolderItem& item = level.items[level.next++];
    if (item.folder) {
      if (include_subfolders && item.enterable) {
        std::string path = JoinPath(level.path, item.name);
        std::vector<FolderItem> items = ListFolder(fs::path(path));
        levels.push_back({std::move(path), std::move(items), 0});  // `level` is not used after this
        if (go_on && !go_on(taken)) return;
      }
      continue;
    }
    if (visit(level.path, item.name)) ++taken;
  }
}

}  // namespace

std::vector<std::string> ScanFolder(std::string_view folder, bool include_subfolders,
                                    const ScanProgress& go_on, FormatRule rule) {
  std::vector<std::string> pictures;
  WalkFolder(folder, include_subfolders, go_on, [&](const std::string& path, const std::string& name) {
    if (!IsPictureFile(name, rule)) return false;
    pictures.push_back(JoinPath(path, name));
    return true;
  });
  return pictures;
}

std::vector<FormatCount> CountOtherFormats(std::string_view folder, bool include_subfolders,
                                           const ScanProgress& go_on) {
  const std::span<const PictureFormatInfo> formats = PictureFormats();
  std::vector<size_t> files(formats.size(), 0);
  WalkFolder(Absolute(folder), include_subfolders, go_on, [&](const std::string&, const std::string& name) {
    if (IsPictureFile(name, FormatRule::kClassic)) return false;
    const PictureFormatInfo* info = FormatOf(name, FormatRule::kAllFormats);
    if (info == nullptr) return false;
    ++files[static_cast<size_t>(info - formats.data())];
    return true;
  });
  std::vector<FormatCount> counts;
  for (size_t i = 0; i < formats.size(); ++i) {
    if (files[i] > 0) counts.push_back({formats[i].format, files[i]});
  }
  std::stable_sort(counts.begin(), counts.end(),
                   [](const FormatCount& a, const FormatCount& b) { return a.files > b.files; });
  return counts;
}

std::vector<std::string> ScanAlbumFolder(std::string_view folder, bool include_subfolders,
                                         const ScanProgress& go_on, FormatRule rule) {
  return ScanFolder(Absolute(folder), include_subfolders, go_on, rule);
}

AddedPictures AddAlbum(const fs::path& db, std::string_view name, std::string_view folder,
                       bool include_subfolders, const ReplaceOptions& options) {
  // The name is refused before any folder is read.
  AlbumRecord record;
  record.AlbumName = std::string(name);
  static_cast<void>(PackAlbumRecord(record));
  return AddAlbumOf(db, name, ScanAlbumFolder(folder, include_subfolders), options);
}

AddedPictures AddAlbumOf(const fs::path& db, std::string_view name, const std::vector<std::string>& files,
                         const ReplaceOptions& options) {
  AlbumRecord record;
  record.AlbumName = std::string(name);
  std::string record_bytes = PackAlbumRecord(record);  // refuses a name that cannot be stored

  std::optional<StoreScanner> scanner = StoreScanner::OpenIfPresent(db);
  const std::int32_t count = scanner ? scanner->AlbumCount() : 0;
  // The file size keeps the count far below this; only the arithmetic needs the check.
  if (count == INT32_MAX) throw StoreError(StoreError::Kind::kDamaged, db, 0, "ключи альбомов исчерпаны");
  const std::int32_t key = count + 1;
  PutInt32(key, record_bytes.data() + kRecordKeyAt);
  PackedPictures pictures = PackPictures(db, key, FreeNumbers({}), files);

  try {
    AtomicReplace copy(db, kWorkingCopyFileName, options);
    char count_bytes[kAlbumCountSize];
    PutInt32(key, count_bytes);
    copy.Write(std::string_view(count_bytes, sizeof count_bytes));
    // The records and entries go across byte for byte, whatever their fields hold; damage
    // anywhere stops the copy, so nothing after it is ever dropped.
    for (std::int32_t i = 0; i < count; ++i) copy.Write(scanner->RawAlbumRecord(i));
    copy.Write(record_bytes);
    while (scanner && scanner->NextEntry()) {
      EntryHeaderBytes header = scanner->header().bytes;
      // Entries that already carry the new key belong to no album (left over from damage); as
      // they stand they would take the new album's numbers and hide its pictures. They stay in
      // the file, still hidden, under the key 0 that no album has.
      if (scanner->header().AlbumKey == key) PutInt32(0, header.data() + kEntryKeyAt);
      copy.Write(std::string_view(header.data(), header.size()));
      copy.Write(scanner->RawTextBytes());
    }
    copy.Write(pictures.bytes);
    copy.Replace();
  } catch (const ReplaceError& e) {
    throw StoreErrorOf(e);
  }
  return std::move(pictures.added);
}

AddedPictures AddPictures(const fs::path& db, std::int32_t key, const std::vector<std::string>& files) {
  StoreScanner scanner(db);
  const std::int32_t count = scanner.AlbumCount();
  if (key < 1 || key > count) throw std::out_of_range("no album has the key " + std::to_string(key));
  // The whole file is walked, so that damage anywhere is found before anything is written.
  std::vector<std::int32_t> used;
  while (scanner.NextEntry()) {
    if (scanner.header().AlbumKey == key) used.push_back(scanner.header().PictureNumber);
  }
  std::vector<std::string> paths;
  paths.reserve(files.size());
  for (const std::string& file : files) paths.push_back(Absolute(file));
  PackedPictures pictures = PackPictures(db, key, FreeNumbers(std::move(used)), paths);
  if (pictures.bytes.empty()) return std::move(pictures.added);

  // All or nothing: a reader must never meet half an entry at the end of the file.
  WriteInPlace(scanner, scanner.size(), {}, pictures.bytes);
  return std::move(pictures.added);
}

}  // namespace kadrion
