#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "common/atomic_replace.h"
#include "store/export_plan.h"
#include "store/path_mapping.h"

namespace kadrion {

// Export: a copy of some albums, with every picture, cover, background, music and sound file they use,
// laid out under a target folder along the paths the files have, and a "Photos.dat" of just those
// albums (renumbered from 1) that points at the copies. The source database is only read.

// How far a running export is.
struct ExportProgress {
  std::size_t files_done = 0;
  std::size_t files_total = 0;
  std::uintmax_t bytes_done = 0;
  std::uintmax_t bytes_total = 0;
  std::filesystem::path current;  // the file being copied now
};

struct ExportOptions {
  // Files copied into the target beside the database (the program and its fallbacks).
  std::vector<std::filesystem::path> program_files;
  // The program's options file; the copy's "PhotoOptions.ini" is made from it.
  std::filesystem::path options_file;
  // When set, turns the options' bytes (empty when the program has no options file) into the
  // copy's, given the copy's folder, before they are written; what it throws is reported and the
  // options are copied as they are.
  std::function<std::string(std::string options, const std::filesystem::path& copy_folder)> adapt_options;
  // Told before each file and, within a large file, after each piece of it; false stops the
  // export there (a cancelled export writes no database).
  std::function<bool(const ExportProgress&)> progress;
  // Asked before the copies are flushed to disk (FileStep::kSync) and before the database takes
  // its place (FileStep::kReplace); a nonzero errno makes that step fail. For tests.
  std::function<int(FileStep)> before_step;
};

// What the export did.
struct ExportReport {
  bool cancelled = false;           // stopped before the database was written
  bool database_written = false;    // the copy's "Photos.dat" is in place
  std::size_t copied = 0;           // files copied
  std::vector<std::string> failed;  // "<file>: <problem>" for each file not copied
  // Entries and fields whose relocated path cannot be stored: they keep the path they had, and
  // their files are not copied.
  std::vector<std::string> left_out;
  // "<file> → <name>" for each copy that took another name, because a file no earlier export made
  // stands at its place, or a file of this export whose name differs only in letter case (on vfat
  // or exFAT, say).
  std::vector<std::string> renamed;
  std::int32_t albums = 0;       // albums in the exported database
  std::int32_t pictures = 0;     // entries in the exported database
  std::filesystem::path folder;  // the target as the exported paths begin with it
};

// Why an export was refused before anything was written.
class ExportRefused : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The folder typed into the wizard as the export takes it: blanks around it trimmed, a leading "~"
// standing for `home`; none when it is empty or relative (it would depend on the folder the
// program happens to run in).
std::optional<std::filesystem::path> ExportTargetOf(std::string_view typed, std::string_view home);

// Exports the albums of `selection` from `source_db` into `target` (created with its parents when
// missing; a trailing separator is ignored). Refuses (ExportRefused, in Russian, naming the file) an
// empty or relative target, the root folder, the folder of `source_db`, and a target whose
// "Photos.dat" or "PhotoOptions.ini" is a symbolic link, no regular file, or the program's own
// file; nothing is written then. A damaged or unreadable source throws StoreError before anything
// is copied.
//
// Below the target nothing is written through a link: every folder is entered from its parent's
// handle without following links, every file is written under a temporary name and renamed into
// place, and a destination that is a link, a FIFO or a device is left alone and reported. A copy
// never replaces a file: where one stands (an earlier export's copy, a file of the user) it takes
// the name "name (2)" and so on, so the earlier export stays whole until the new database takes
// its place; then the earlier copies the new database does not name are removed. The copies of
// an export that was cut off or cancelled are removed by the next export into that folder. Files
// of the source's albums that lie below the target are never removed. A source that is no regular file is
// never opened blocking; it is reported. The database goes in last, after every copy is flushed to disk, so a
// power cut never leaves a database that points at empty files, and a cancelled export has none.
// Files that cannot be copied are listed in the report, never passed over in silence.
ExportReport ExportAlbums(const std::filesystem::path& source_db, const std::filesystem::path& target,
                          const ExportSelection& selection, const ExportOptions& options = {},
                          const PathMapping& source_paths = {});

}  // namespace kadrion
