#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/atomic_replace.h"
#include "common/picture_formats.h"

namespace kadrion {

// Making albums from folders and adding pictures to them. Paths and names are UTF-8; a path
// that "Photos.dat" cannot hold (more than 255 bytes in Windows-1251, or a character that
// Windows-1251 has not) is left out and reported, never cut or mangled.
//
// Errors: a database that cannot be read, is damaged anywhere, is write-protected or cannot be
// written throws StoreError and is left as it was. An album name that cannot be stored throws
// TextError before anything is read. An empty (0-byte) database is an empty store.

// The picture files of `folder` in the order they become pictures of an album: the folder's
// listing (ListFolder order) that IsPictureFile under `rule` takes and, with `include_subfolders`, each
// enterable sub-folder scanned in full at its place in the listing, depth first. Folders are never pictures,
// whatever their names; hidden files are. Each path is the folder, a '/' (none added after one already there)
// and the names below it. A missing or unreadable folder gives nothing. `go_on`, when given, is told how many
// pictures were found after each folder listed; when it answers false the scan stops there and gives what it
// found so far.
using ScanProgress = std::function<bool(size_t found)>;
std::vector<std::string> ScanFolder(std::string_view folder, bool include_subfolders,
                                    const ScanProgress& go_on = {}, FormatRule rule = FormatRule::kClassic);
// ScanFolder of `folder` taken from the current folder when relative: the pictures AddAlbum would
// store. Reads only the folders, never the database, so that it can run apart from the rewrite.
std::vector<std::string> ScanAlbumFolder(std::string_view folder, bool include_subfolders,
                                         const ScanProgress& go_on = {},
                                         FormatRule rule = FormatRule::kClassic);

// How many files of each format the classic rule leaves out of ScanAlbumFolder of `folder` (those
// only the whole extension names: "a.png", "b.jpeg"): the format with the most files first, formats of
// as many files in the order of the table; formats without files are left out. `go_on` as for
// ScanFolder.
struct FormatCount {
  PictureFormat format;
  size_t files;
  bool operator==(const FormatCount&) const = default;
};
std::vector<FormatCount> CountOtherFormats(std::string_view folder, bool include_subfolders,
                                           const ScanProgress& go_on = {});

// What an album operation stored and what it left out.
struct AddedPictures {
  std::int32_t AlbumKey = 0;
  // The paths stored, in the order they were given, and the PictureNumber each one took.
  std::vector<std::string> stored;
  std::vector<std::int32_t> numbers;
  // The paths that cannot be stored, in the order they were met; for one message at the end.
  std::vector<std::string> unstorable;
};

// Appends a new album named `name` to the database at `db` (creating the database when there is
// none): its record is the last one, with key AlbumCount + 1 and no cover, background or music,
// and the picture files ScanFolder finds in `folder` follow all existing entries, numbered 1, 2,
// 3 ... in scan order. A relative `folder` is taken from the current folder and stored as an
// absolute path. The database is rewritten through "Photos.da$" by AtomicReplace (with
// `options`), so a failure at any moment leaves either the old or the new database.
AddedPictures AddAlbum(const std::filesystem::path& db, std::string_view name, std::string_view folder,
                       bool include_subfolders, const ReplaceOptions& options = {});
// AddAlbum with the folder already scanned (by ScanAlbumFolder): `pictures` follow in their order.
AddedPictures AddAlbumOf(const std::filesystem::path& db, std::string_view name,
                         const std::vector<std::string>& pictures, const ReplaceOptions& options = {});

// Appends entries for `files` (full paths, in the given order; a relative one is taken from the
// current folder) to the album with key `key` at the end of the database. Each takes the
// smallest number from 1 up that the album does not use yet (1, 2, 4 and two more give 3 and
// 5), so that every one of them is shown. Throws std::out_of_range when no album has that key,
// and StoreError, like the readers, when there is no database. The entries are written in one
// piece; when writing fails, the file is cut back to its old length.
AddedPictures AddPictures(const std::filesystem::path& db, std::int32_t key,
                          const std::vector<std::string>& files);

}  // namespace kadrion
