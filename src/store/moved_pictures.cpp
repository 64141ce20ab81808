/*
 * Finds an album's pictures whose files are gone, and the missing files of other albums lying in
 * the same folders or below them. It also searches a folder tree for files bearing those names and
 * decides where each one went. The walk gathers candidates whose case-folded names are among the
 * wanted ones, and matching keeps, per picture, the candidate with the right size and the longest
 * run of shared trailing folder names, refusing ties. RewritePicturePaths applies the chosen moves
 * to the database through StoreRewrite. Picture fields follow exact moves; cover, background,
 * music and sound fields also follow their folder when that folder's pictures all went to one
 * place.
 */
#include "store/moved_pictures.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "common/cp1251.h"
#include "common/file_handle.h"
#include "common/path_text.h"
#include "common/text_fold.h"
#include "store/records.h"
#include "store/store_reader.h"
#include "store/store_scanner.h"
#include "store/text255.h"

namespace kadrion {
namespace {

namespace fs = std::filesystem;

// How many of the last folder names of `old_folders` the last ones of `folders` repeat.
size_t CommonTail(const std::vector<std::u32string>& old_folders,
                  const std::vector<std::u32string>& folders) {
  // Compares from the end: ["a","b","c"] against ["x","b","c"] gives 2, and against ["c"] gives 1.
  size_t n = 0;
  while (n < old_folders.size() && n < folders.size() &&
         old_folders[old_folders.size() - 1 - n] == folders[folders.size() - 1 - n])
    ++n;
  return n;
}

std::vector<std::u32string> FoldedFolders(std::string_view path) {
  std::vector<std::u32string> folded;
  // Folded so that folder names differing only in case count as the same.
  for (const std::string& name : FolderNamesOf(path)) folded.push_back(FoldedText(name));
  return folded;
}

// The folder part of a path: everything before its last separator.
std::string_view FolderOf(std::string_view path) {
  // Both separators, since stored paths may be written in Windows form.
  const size_t cut = path.find_last_of("/\\");
  return cut == std::string_view::npos ? std::string_view() : path.substr(0, cut);
}

}  // namespace

std::vector<std::string> FolderNamesOf(std::string_view path) {
  std::vector<std::string> names;
  const std::string_view folder = FolderOf(path);
  size_t start = 0;
  // Empty names are skipped: "/a//b/c.jpg" gives ["a", "b"], and a path with no separator gives
  // none.
  while (start <= folder.size()) {
    size_t end = folder.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = folder.size();
    if (end > start) names.emplace_back(folder.substr(start, end - start));
    start = end + 1;
  }
  return names;
}

MissingPictures FindMissingPictures(const fs::path& db, std::int32_t key, const PathMapping& paths) {
  MissingPictures result;
  std::optional<StoreScanner> scanner = StoreScanner::OpenIfPresent(db);
  // No database file means nothing is missing.
  if (!scanner) return result;
  const std::int32_t count = scanner->AlbumCount();
  // The file of every picture the albums show: the first entry of each key and number.
  std::unordered_map<std::int32_t, std::unordered_map<std::int32_t, std::string>> albums;
  while (scanner->NextEntry()) {
    const EntryHeader& header = scanner->header();
    // Entries outside the album range or without a positive number are never shown, and only the
    // first entry of each key and number counts.
    if (header.AlbumKey < 1 || header.AlbumKey > count || header.PictureNumber < 1) continue;
    auto& numbers = albums[header.AlbumKey];
    if (numbers.contains(header.PictureNumber)) continue;
    numbers.emplace(header.PictureNumber, paths.Apply(DecodeText255(header.bytes.data() + kEntryFileNameAt)));
  }
  // Numbers 1, 2, 3 ... up to the first missing one, as the album shows them.
  const auto shown = [&](std::int32_t album, const std::function<void(const std::string&)>& each) {
    const auto& numbers = albums[album];
    // Stops at the first gap: numbers {1, 2, 4} show only 1 and 2.
    for (std::int32_t n = 1; n < INT32_MAX; ++n) {
      const auto it = numbers.find(n);
      if (it == numbers.end()) break;
      each(it->second);
    }
  };
  std::unordered_set<std::string> folders;
  shown(key, [&](const std::string& file) {
    ++result.shown;
    if (IsExistingFile(file)) return;
    result.in_album.push_back(file);
    // The folder of each missing file; other albums' missing files at or below any of these are
    // reported too.
    folders.emplace(FolderOf(file));
  });
  if (folders.empty()) return result;
  std::unordered_set<std::string> listed;
  for (const auto& [album, numbers] : albums) {
    if (album == key) continue;
    shown(album, [&](const std::string& file) {
      bool under = false;
      // Climbs parent by parent: "/a/b/c/d.jpg" tests "/a/b/c", "/a/b" and "/a", ending when
      // FolderOf gives an empty folder.
      for (std::string_view folder = FolderOf(file); !folder.empty() && !under; folder = FolderOf(folder))
        under = folders.contains(std::string(folder));
      // `listed` keeps a file used by several albums to one line.
      if (under && !listed.contains(file) && !IsExistingFile(file)) {
        listed.insert(file);
        result.in_other_albums.push_back(file);
      }
    });
  }
  // Sorted, so the order does not depend on how the unordered map is iterated.
  std::sort(result.in_other_albums.begin(), result.in_other_albums.end());
  return result;
}

std::vector<std::optional<std::string>> MatchMovedPictures(const std::vector<MissingPicture>& missing,
                                                           const std::vector<FoundFile>& files) {
  std::unordered_map<std::u32string, std::vector<size_t>> by_name;
  // Candidate indexes grouped by folded file name, so each picture looks only at files of its own
  // name.
  for (size_t i = 0; i < files.size(); ++i) by_name[FoldedText(NameOf(files[i].path))].push_back(i);

  // The folded folder names of each folder the files lie in, folded once for all its files.
  std::unordered_map<std::string_view, std::vector<std::u32string>> folders_of;
  // The keys view the paths held in `files`, which outlive the call; each folder is folded once
  // however many files it holds.
  const auto folded_folders = [&folders_of](const std::string& path) -> const std::vector<std::u32string>& {
    auto it = folders_of.find(FolderOf(path));
    if (it == folders_of.end()) it = folders_of.emplace(FolderOf(path), FoldedFolders(path)).first;
    return it->second;
  };
  std::vector<std::optional<std::string>> found;
  found.reserve(missing.size());
  for (const MissingPicture& picture : missing) {
    // One slot per missing picture, in its order, left empty when no single match is found.
    found.emplace_back();
    const auto it = by_name.find(FoldedText(NameOf(picture.path)));
    if (it == by_name.end()) continue;
    const std::vector<std::u32string> old_folders = FoldedFolders(picture.path);
    std::optional<size_t> best;
    size_t best_tail = 0;
    bool tied = false;
    for (const size_t i : it->second) {
      // A known size must match exactly; without one, any size is a candidate.
      if (picture.size && files[i].size != *picture.size) continue;
      const size_t tail = CommonTail(old_folders, folded_folders(files[i].path));
      // For "/old/x/y/p.jpg", "/new/x/y/p.jpg" (tail 2) beats "/new/z/p.jpg" (tail 0). Two
      // candidates with equal best tails give no match, unless a longer tail appears later and
      // clears the tie.
      if (!best || tail > best_tail) {
        best = i;
        best_tail = tail;
        tied = false;
      } else if (tail == best_tail) {
        tied = true;
      }
    }
    if (best && !tied) found.back() = files[*best].path;
  }
  return found;
}

FolderWalk WalkForNames(const fs::path& root, const std::vector<std::u32string>& names,
                        const FolderWalkProgress& progress) {
  const std::unordered_set<std::u32string> wanted(names.begin(), names.end());
  // Folding keeps byte lengths: a name of another length is passed over unfolded.
  std::vector<bool> wanted_length;
  for (const std::u32string& name : names) {
    size_t bytes = 0;
    for (const char32_t c : name)
      bytes += c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : c < kStrayByteBase ? 4 : 1;
    if (bytes >= wanted_length.size()) wanted_length.resize(bytes + 1);
    wanted_length[bytes] = true;
  }
  std::u32string folded;
  const auto is_wanted = [&](const char* name) {
    const size_t length = std::strlen(name);
    // A cheap length test first, so most names are never folded.
    if (length >= wanted_length.size() || !wanted_length[length]) return false;
    FoldText(name, folded);
    return wanted.contains(folded);
  };
  FolderWalk walk;
  // Device and inode of each folder entered, so a folder reached twice is listed only once.
  std::set<std::pair<dev_t, ino_t>> entered;
  std::vector<fs::path> folders = {root};
  bool first = true;
  while (!folders.empty()) {
    const fs::path folder = std::move(folders.back());
    folders.pop_back();
    // The chosen folder may itself be reached through a link; nothing below it is.
    OpenedFile opened = first ? OpenFolder(AT_FDCWD, folder) : OpenFolderNoFollow(AT_FDCWD, folder);
    first = false;
    // A folder that cannot be opened, or was already entered, is skipped quietly.
    if (!opened || !entered.emplace(opened.info.st_dev, opened.info.st_ino).second) continue;
    DIR* dir = ::fdopendir(opened.file.get());
    if (!dir) continue;
    // Released so that only closedir closes the descriptor.
    opened.file.Release();  // the DIR owns it now
    while (const dirent* entry = ::readdir(dir)) {
      const char* name = entry->d_name;
      if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
      unsigned char type = entry->d_type;
      if (type == DT_DIR) {
        folders.push_back(folder / name);
        continue;
      }
      if (type != DT_REG && type != DT_UNKNOWN) continue;  // links, FIFOs, devices, sockets
      // Entries of unknown type are not filtered by name here; fstatat tells what they are first.
      if (type == DT_REG && !is_wanted(name)) continue;
      struct stat file;
      // AT_SYMLINK_NOFOLLOW keeps links out: a link is neither a folder nor a regular file here.
      if (::fstatat(::dirfd(dir), name, &file, AT_SYMLINK_NOFOLLOW) != 0) continue;
      if (S_ISDIR(file.st_mode)) {
        folders.push_back(folder / name);
      } else if (S_ISREG(file.st_mode) && is_wanted(name)) {
        walk.files.push_back({(folder / name).string(), static_cast<std::uintmax_t>(file.st_size)});
      }
    }
    ::closedir(dir);
    // Counts folders actually listed; a progress callback returning false cancels after the
    // current one.
    ++walk.folders;
    if (progress && !progress(walk.folders)) {
      walk.cancelled = true;
      break;
    }
  }
  return walk;
}

MovedSearch FindMovedPictures(const fs::path& root, const std::vector<MissingPicture>& missing,
                              const FolderWalkProgress& progress) {
  std::vector<std::u32string> names;
  for (const MissingPicture& picture : missing) names.push_back(FoldedText(NameOf(picture.path)));
  FolderWalk walk = WalkForNames(root, names, progress);
  MovedSearch search;
  search.folders = walk.folders;
  search.cancelled = walk.cancelled;
  // A cancelled walk leaves `found` empty, since a partial listing could make a wrong match look
  // unique.
  if (!walk.cancelled) search.found = MatchMovedPictures(missing, walk.files);
  return search;
}

namespace {

// Decides where each path field goes, given the pictures' moves.
class PathFollower {
 public:
  explicit PathFollower(const std::vector<PathMove>& moves) {
    for (const PathMove& move : moves) {
      // Exact picture moves, looked up by the whole old path.
      pictures_.emplace(move.from, move.to);
      const std::string from(FolderOf(move.from));
      const std::string to(FolderOf(move.to));
      const auto [it, added] = folders_.emplace(from, to);
      // Pictures of one folder that went to several places leave no single new place for it.
      if (!added && it->second && *it->second != to) it->second.reset();
    }
  }

  // The picture's new place, if it moved.
  const std::string* Picture(const std::string& path) const {
    const auto it = pictures_.find(path);
    return it == pictures_.end() ? nullptr : &it->second;
  }

  // The new place of a cover, background, music or sound file; none when it stays.
  std::optional<std::string> Field(const std::string& path) const {
    if (path.empty()) return std::nullopt;
    if (const std::string* to = Picture(path)) return *to;
    const auto it = folders_.find(std::string(FolderOf(path)));
    // A folder move is followed only when the file is gone from its old place and stands at the
    // new one.
    if (it == folders_.end() || !it->second || IsExistingFile(path)) return std::nullopt;
    std::string to = *it->second + '/' + NameOf(path);
    if (!IsExistingFile(to)) return std::nullopt;
    return to;
  }

 private:
  std::unordered_map<std::string, std::string> pictures_;
  std::map<std::string, std::optional<std::string>> folders_;
};

}  // namespace

PathRewriteReport RewritePicturePaths(const fs::path& program_folder, const std::vector<PathMove>& moves,
                                      std::int32_t only_key, const RewriteOptions& options,
                                      const PathMapping& paths) {
  const PathFollower follower(moves);
  PathRewriteReport report;
  // Puts the new place into a 255-byte field; false (and named in the report) when it cannot hold it.
  const auto store = [&](char* field, const std::string& to) {
    try {
      PutText255(to, field);
      return true;
    } catch (const TextError& error) {
      // A path that cannot be stored leaves the field as it was and is named in the report.
      report.left.push_back(to + ": " + error.what());
      return false;
    }
  };
  // Zero means every album.
  const auto in_scope = [only_key](std::int32_t key) { return only_key == 0 || key == only_key; };

  RewriteSteps steps;
  steps.record = [&](std::int32_t, std::int32_t key, char* record) {
    if (!in_scope(key)) return;
    for (const size_t at : {kRecordCoverAt, kRecordBackgroundAt, kRecordMusicAt}) {
      // Only fields actually stored are counted.
      if (const std::optional<std::string> to = follower.Field(paths.Apply(DecodeText255(record + at))))
        report.fields += store(record + at, *to) ? 1 : 0;
    }
  };
  steps.entry = [&](const EntryHeader& stored, std::string_view, EntryHeaderBytes& header, std::string&) {
    if (!in_scope(stored.AlbumKey)) return EntryFate::kKeep;
    // The picture's own file follows only exact moves, never a folder move.
    if (const std::string* to =
            follower.Picture(paths.Apply(DecodeText255(header.data() + kEntryFileNameAt))))
      report.pictures += store(header.data() + kEntryFileNameAt, *to) ? 1 : 0;
    if (const std::optional<std::string> to =
            follower.Field(paths.Apply(DecodeText255(header.data() + kEntrySoundFileAt))))
      report.fields += store(header.data() + kEntrySoundFileAt, *to) ? 1 : 0;
    return EntryFate::kKeep;
  };
  // True only when at least one field was stored.
  steps.before_replace = [&] { return report.pictures + report.fields > 0; };
  StoreRewrite(program_folder, steps, options);
  // A path used by several entries is named once.
  std::sort(report.left.begin(), report.left.end());
  // Sorted first so that unique drops every repeat, not just neighbouring ones.
  report.left.erase(std::unique(report.left.begin(), report.left.end()), report.left.end());
  return report;
}

}  // namespace kadrion
