#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/path_mapping.h"
#include "store/store_rewrite.h"

namespace kadrion {

// Finding pictures whose folder was moved, and storing their new places.

// A picture whose file is not where the album says.
struct MissingPicture {
  std::string path;  // as stored, UTF-8
  // The size the file had, when something remembers it (the thumbnail cache does); a candidate
  // must then have it too.
  std::optional<std::uintmax_t> size;
};

// The pictures of the store whose files are missing, as the finder starts from them.
struct MissingPictures {
  std::int32_t shown = 0;             // pictures album `key` shows, files missing or not
  std::vector<std::string> in_album;  // those of them whose files are missing, in picture order
  // Missing pictures of the other albums that lay under a folder one of the album's missing
  // pictures lay in (or under its sub-folders), each path once.
  std::vector<std::string> in_other_albums;
};

// Looks at every picture the albums show: one pass over the database, then one existence check
// (stat, never an open) per picture of album `key` and per picture of another album under one of
// the folders found. Paths are read through `paths`. Damage throws StoreError.
MissingPictures FindMissingPictures(const std::filesystem::path& db, std::int32_t key,
                                    const PathMapping& paths = {});

// A regular file met in the folder searched.
struct FoundFile {
  std::string path;  // UTF-8
  std::uintmax_t size = 0;
};

// The folder names of a path, outermost first, without its file name; '/' and '\' both separate
// (a database written on Windows holds "D:\Фото\2003\a.jpg").
std::vector<std::string> FolderNamesOf(std::string_view path);

// The new place of each missing picture, or none. Candidates are the files with the same name
// (letter case ignored) and, when the old size is known, the same size; among several, the one
// whose folders end with the longest run of the old path's folder names (case ignored). A picture
// without a unique best candidate is not guessed.
std::vector<std::optional<std::string>> MatchMovedPictures(const std::vector<MissingPicture>& missing,
                                                           const std::vector<FoundFile>& files);

// Told after each folder read; false stops the search.
using FolderWalkProgress = std::function<bool(std::size_t folders_read)>;

struct FolderWalk {
  std::vector<FoundFile> files;
  std::size_t folders = 0;  // folders read
  bool cancelled = false;
};

// The regular files under `root` (itself and its sub-folders, hidden ones included) whose names
// fold to one of `names` (FoldedText). Each folder is read once; no symbolic link is followed, no
// folder entered twice (a bind mount or a loop), no file opened: a file is looked at with lstat
// only when its name is wanted. Folders that cannot be read are passed over.
FolderWalk WalkForNames(const std::filesystem::path& root, const std::vector<std::u32string>& names,
                        const FolderWalkProgress& progress = {});

struct MovedSearch {
  std::vector<std::optional<std::string>> found;  // for each missing picture, as MatchMovedPictures
  std::size_t folders = 0;
  bool cancelled = false;
};

// Walks `root` once for the names of `missing` and matches them.
MovedSearch FindMovedPictures(const std::filesystem::path& root, const std::vector<MissingPicture>& missing,
                              const FolderWalkProgress& progress = {});

// A picture's old and new place, UTF-8.
struct PathMove {
  std::string from;
  std::string to;
};

struct PathRewriteReport {
  std::int32_t pictures = 0;  // entries whose FileName changed
  std::int32_t fields = 0;    // covers, backgrounds, music and sounds that followed their folder
  // "<path>: <problem>" for each new path the database cannot hold; the old path stays there.
  std::vector<std::string> left;
};

// Stores the new places in one rewrite of the database (the rewrite protocol, with its crash
// guarantee): every entry whose FileName is a `from` gets its `to`, in album `only_key` or, with
// 0, in every album. Covers, backgrounds and music of those albums and the entries' sounds follow:
// a field naming a `from` takes its `to`; one naming a missing file in a folder that pictures
// left for one new folder takes that folder, when the file is there. Nothing else changes:
// numbers, captions, keys and order stay. Throws StoreError as every rewrite does.
// Stored paths are compared as `paths` reads them.
PathRewriteReport RewritePicturePaths(const std::filesystem::path& program_folder,
                                      const std::vector<PathMove>& moves, std::int32_t only_key,
                                      const RewriteOptions& options = {}, const PathMapping& paths = {});

}  // namespace kadrion
