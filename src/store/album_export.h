#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "store/path_mapping.h"

namespace kadrion {

// Export: a copy of some albums, with every picture, cover, background and music file they use,
// laid out under a target folder along the paths the files have, and a "Photos.dat" of just those
// albums (renumbered from 1) that points at the copies. The source database is only read.

// The keys of the albums to export, ascending, without repeats.
using ExportSelection = std::vector<std::int32_t>;

// The 1-based position of `key` in `selection`; none when it is not there.
std::optional<std::int32_t> SelectionRank(const ExportSelection& selection, std::int32_t key);

// Where the export puts the file at `path` (UTF-8): the target followed by the path without its
// root, or without its drive letter and colon for a path written on Windows ("E:\Фото\a.jpg" gives
// target/Фото/a.jpg). The path is normalised lexically first; none when it would climb out of the
// target ("..") or names no file.
std::optional<std::filesystem::path> RelocatePath(const std::filesystem::path& target, std::string_view path);

// A file the export copies: from its place to its place under the target.
struct ExportCopy {
  std::filesystem::path from;
  std::filesystem::path to;
};

// How far a running export is.
struct ExportProgress {
  std::size_t files_done = 0;
  std::size_t files_total = 0;
  std::uintmax_t bytes_done = 0;
  std::uintmax_t bytes_total = 0;
  std::filesystem::path current;  // the file being copied now
};

struct ExportOptions {
  // Files copied into the target beside the database (the program, its options, its fallbacks).
  std::vector<std::filesystem::path> program_files;
  // Told before each file; false stops the export before that file (a cancelled export writes
  // no database).
  std::function<bool(const ExportProgress&)> progress;
};

// What the export did.
struct ExportReport {
  bool cancelled = false;
  std::size_t copied = 0;             // files copied
  std::vector<std::string> failed;    // "<file>: <problem>" for each file not copied
  std::vector<std::string> left_out;  // entries and fields whose relocated path cannot be stored
  std::int32_t albums = 0;            // albums in the exported database
  std::int32_t pictures = 0;          // entries in the exported database
  std::filesystem::path folder;       // the target as the exported paths begin with it
};

// Why an export was refused before anything was written.
class ExportRefused : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Exports the albums of `selection` from `source_db` into `target` (created with its parents when
// missing; a trailing separator is ignored). Refuses (ExportRefused, in Russian) an empty target, the
// root folder and the folder of `source_db`. A damaged or unreadable source throws StoreError before
// anything is copied; the target database is written through an atomic replace, so it is whole or
// absent. Files that cannot be copied are listed in the report, never passed over in silence.
// The source's stored paths are read through `source_paths` (the source may be an exported copy).
ExportReport ExportAlbums(const std::filesystem::path& source_db, const std::filesystem::path& target,
                          const ExportSelection& selection, const ExportOptions& options = {},
                          const PathMapping& source_paths = {});

}  // namespace kadrion
