#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "store/path_mapping.h"

namespace kadrion {

// What an export writes, worked out before anything is written: the exported database's bytes,
// which file is copied to which name below the target, which names there are never removed. Plain
// rules over the source's albums and a listing of the target; no disk.

// The keys of the albums to export, ascending, without repeats.
using ExportSelection = std::vector<std::int32_t>;

// The 1-based position of `key` in `selection`; none when it is not there.
std::optional<std::int32_t> SelectionRank(const ExportSelection& selection, std::int32_t key);

// Where the export puts the file at `path` (UTF-8): the target followed by the path without its
// root, or without its drive letter and colon for a path written on Windows ("E:\Фото\a.jpg" gives
// target/Фото/a.jpg). The path is normalised lexically first; none when it would climb out of the
// target ("..") or names no file.
std::optional<std::filesystem::path> RelocatePath(const std::filesystem::path& target, std::string_view path);

// `path` below `root`, relative to it; none for a path elsewhere (or `root` itself).
std::optional<std::filesystem::path> PathBelow(const std::filesystem::path& root,
                                               const std::filesystem::path& path);

// "a (2).jpg" for "a.jpg" and 2.
std::string NumberedName(const std::filesystem::path& name, int number);

// A file the export copies: from its place to its place under the target.
struct ExportCopy {
  std::filesystem::path from;
  std::filesystem::path to;
};

// What stands at a name below the target.
enum class Standing { kNothing, kRegularFile, kOther };
// The listing of the target: what stands at a path relative to it (kOther also when it cannot be
// told).
using StandsAt = std::function<Standing(const std::filesystem::path& relative)>;

// Where the exported database holds a path: the field at `offset` of the records (or entries).
struct FieldPlace {
  bool in_entries;
  std::size_t offset;
  std::string what;    // the album or picture it belongs to, as the left-out list names it
  std::string stored;  // the field's bytes as the source held them
};

// A file the export copies, and the fields of the exported database that name the copy.
struct PlannedCopy {
  ExportCopy copy;
  std::vector<FieldPlace> fields;
  std::filesystem::path wanted;  // its own place below the target
  std::filesystem::path name;    // the name below the target the copy is to take
};

// The plan of one export. The source's albums are given in the database's order, records first, as
// stored; then ChooseNames names the copies against the target's listing.
class ExportPlan {
 public:
  // `target`: the folder as the exported paths begin with it; `real_target`: the same with its links
  // resolved (the albums' own files below either are kept); `program_files`: names the export writes
  // beside the database.
  ExportPlan(std::filesystem::path target, std::filesystem::path real_target, ExportSelection selection,
             const PathMapping& source_paths, const std::vector<std::filesystem::path>& program_files);

  // The 1024 bytes of an album record as stored.
  void AddAlbum(std::string_view record);
  // The 532 bytes of an entry's header as stored; `texts` gives its three texts as stored, asked
  // only when its album is exported.
  void AddEntry(std::string_view header, const std::function<std::string_view()>& texts);

  // Names each copy below the target: its own place when nothing stands there, or "name (2)" and so
  // on past the files that stand there (an earlier export's copies among them, which stay whole
  // until the new database is in) and past the names other copies took. Something other than a
  // regular file at its own place keeps it, and the copy is refused there. The database names each
  // copy by the name it is given. A copy that finds no free name the database can hold is left out:
  // its fields keep the paths they had. Comes after the last AddAlbum and AddEntry.
  void ChooseNames(const StandsAt& stands_at);
  // The first of "name (2)", "name (3)" ... that neither stands there nor was given to a copy,
  // given to the caller from now on; none past "name (999)" or once the path below the target is too
  // long for the database.
  std::optional<std::filesystem::path> TakeFreeName(const std::filesystem::path& name,
                                                    const StandsAt& stands_at);

  // Every field that names `copy` names `placed` (below the target) instead.
  void Rename(const PlannedCopy& copy, const std::filesystem::path& placed);

  std::vector<PlannedCopy>& Copies() { return copies_; }
  const std::vector<PlannedCopy>& Copies() const { return copies_; }
  // Names below the target that never go: the target's own files, pictures of the source's albums
  // that lie there.
  const std::set<std::filesystem::path>& Kept() const { return kept_; }
  // The names given to copies.
  const std::set<std::filesystem::path>& Taken() const { return taken_; }
  // The exported database as it stands now.
  std::string Database() const;
  std::int32_t Albums() const { return albums_; }
  std::int32_t Pictures() const { return pictures_; }
  // Entries and fields whose relocated path cannot be stored: they keep the path they had, and their
  // files are not copied.
  const std::vector<std::string>& LeftOut() const { return left_out_; }

 private:
  void Keep(const char* field);
  void Relocate(std::string& bytes, std::size_t field, bool in_entries, const std::string& what);
  void LeaveOut(const PlannedCopy& copy, const std::string& why);
  // Whether the database can hold `name` below the target.
  bool Fits(const std::filesystem::path& name) const;

  std::filesystem::path target_;
  std::filesystem::path real_target_;
  ExportSelection selection_;
  const PathMapping& source_paths_;
  std::string records_;
  std::string entries_;
  std::int32_t albums_ = 0;
  std::int32_t pictures_ = 0;
  std::vector<std::string> left_out_;
  std::map<std::string, std::size_t> planned_;  // the same file is copied once, however often it is used
  std::vector<PlannedCopy> copies_;
  std::set<std::filesystem::path> kept_;
  std::set<std::filesystem::path> taken_;
};

}  // namespace kadrion
