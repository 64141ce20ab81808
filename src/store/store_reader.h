#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/path_mapping.h"
#include "store/records.h"
#include "store/store_error.h"

namespace kadrion {

// The read operations of the album store. Each takes the full path of "Photos.dat", opens it,
// scans it and closes it again, so every answer reflects the file as it is now. Texts come
// back in UTF-8; the paths of files (pictures, sounds, covers, backgrounds, music) come back as
// `paths` reads them where the database lies now. A file that cannot be opened or read, or that
// is damaged, throws StoreError.

// One album as the album list shows it. Whether its cover files exist is not looked at here (they
// may lie on a disk that does not answer): the cover is the first of CoverCandidates that does.
struct AlbumListItem {
  std::int32_t index = 0;  // position in the file, 0-based
  std::int32_t AlbumKey = 0;
  std::string AlbumName;
  std::string CoverFile;      // the cover chosen for the album; empty when none was
  std::string first_picture;  // the file of picture 1; empty when the album has no picture 1

  // The chosen cover, then the file of picture 1, leaving out the empty ones.
  std::vector<std::string> CoverCandidates() const;

  bool operator==(const AlbumListItem&) const = default;
};

// What a lookup tells about one picture; the three texts end at their first zero byte.
struct Picture {
  std::string FileName;
  std::string Title;
  std::string Date;
  std::string Description;
  std::string SoundFile;

  bool operator==(const Picture&) const = default;
};

// A picture of an album with the number it was found under and where its entry starts.
struct AlbumPicture : Picture {
  std::int32_t PictureNumber = 0;
  std::uint64_t offset = 0;  // byte offset of the entry header

  bool operator==(const AlbumPicture&) const = default;
};

// The record's cover, background and music as `paths` reads them.
AlbumRecord MappedRecord(AlbumRecord record, const PathMapping& paths);

// True when a regular file exists at the UTF-8 path (an empty path names none).
bool IsExistingFile(std::string_view path);

// Every album in file order with its cover candidates: the CoverFile and the file of picture 1. A
// missing database is an empty list.
std::vector<AlbumListItem> ReadAlbumList(const std::filesystem::path& db, const PathMapping& paths = {});

// The first record whose AlbumKey is `key`; nothing when no record has it.
std::optional<AlbumRecord> FindAlbum(const std::filesystem::path& db, std::int32_t key,
                                     const PathMapping& paths = {});

// The record at position `index` (offset 4 + 1024 * index); nothing outside 0..AlbumCount - 1.
std::optional<AlbumRecord> ReadAlbumRecordAt(const std::filesystem::path& db, std::int32_t index,
                                             const PathMapping& paths = {});

// The first entry in file order with this key and number; nothing when there is none, and
// always nothing for a key or number below 1 (they name no album or picture).
std::optional<Picture> FindPicture(const std::filesystem::path& db, std::int32_t key, std::int32_t number,
                                   const PathMapping& paths = {});

// The pictures an album shows, and the damage that cut the reading short.
struct AlbumPictures {
  std::vector<AlbumPicture> pictures;
  // Damage (or a failed read) met part way: `pictures` then holds what the entries before it
  // give. Commands that would rewrite such a file refuse to.
  std::optional<StoreError> damage;
};

// In one pass, what FindPicture gives for numbers 1, 2, 3 ... up to the first one missing. A
// database that cannot be opened throws StoreError; damage after that is handed back with the
// pictures read before it.
AlbumPictures ReadAlbumPictures(const std::filesystem::path& db, std::int32_t key,
                                const PathMapping& paths = {});

// In one pass, what FindPicture gives for every number album `key` has, in the order of the
// numbers, gaps and all (the slide show reaches the pictures past a gap).
// How many of `pictures` (by number, as ReadAlbumEntries gives them) run 1, 2, 3 ... without a gap: the
// ones an album shows.
size_t NumberedRun(const std::vector<AlbumPicture>& pictures);
AlbumPictures ReadAlbumEntries(const std::filesystem::path& db, std::int32_t key,
                               const PathMapping& paths = {});

}  // namespace kadrion
