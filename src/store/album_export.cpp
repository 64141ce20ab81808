#include "store/album_export.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <set>
#include <system_error>
#include <utility>

#include "common/file_handle.h"
#include "common/small_file.h"
#include "common/system_error_text.h"
#include "store/export_plan.h"
#include "store/records.h"
#include "store/store_error.h"
#include "store/store_rewrite.h"
#include "store/store_scanner.h"

namespace kadrion {
namespace {

namespace fs = std::filesystem;

// The target as the user gave it, without a trailing separator.
fs::path CleanTarget(const fs::path& target) {
  std::string text = target.string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return fs::path(text).lexically_normal();
}

// Whether two paths name the same file or folder.
bool SamePlace(const fs::path& a, const fs::path& b) {
  std::error_code error;
  if (fs::equivalent(a, b, error)) return true;
  return a.lexically_normal() == b.lexically_normal();
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// "Photos.dat" or "PhotoOptions.ini" of the target, checked before anything is written: the export
// never writes through a link, and never over the program's own files.
void CheckTargetFile(int folder, const fs::path& target, const char* name,
                     const std::vector<fs::path>& own_files) {
  struct stat st;
  if (::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return;
    throw ExportRefused("«" + (target / name).string() + "»: " + SystemErrorText(errno));
  }
  const std::string file = "«" + (target / name).string() + "»";
  if (S_ISLNK(st.st_mode))
    throw ExportRefused(file + " — символическая ссылка. Экспорт не пишет через ссылки: удалите её или " +
                        "выберите другую папку.");
  if (!S_ISREG(st.st_mode)) throw ExportRefused(file + " — не обычный файл: выберите другую папку.");
  for (const fs::path& own : own_files) {
    struct stat mine;
    if (::stat(own.c_str(), &mine) == 0 && SameFile(st, mine))
      throw ExportRefused(file + " — это файл самой программы: выберите другую папку.");
  }
}

// Puts `bytes` at `name` in `folder`, whole or not at all; `before_step` as ReplaceOptions' (the
// folder is flushed when `flush_folder`). 0, or the problem.
std::optional<std::string> PlaceBytesAt(int folder, const char* name, std::string_view bytes,
                                        bool flush_folder, std::function<int(FileStep)> before_step = {}) {
  ReplaceOptions replace;
  replace.flush_folder = flush_folder;
  replace.before_step = std::move(before_step);
  try {
    WriteFileAtomically(folder, name, bytes, replace);
  } catch (const ReplaceError& error) {
    return error.problem();
  }
  return std::nullopt;
}

// The target folder and every folder below it, entered from their parents' handles: a link
// planted anywhere below the target is never followed.
class TargetTree {
 public:
  TargetTree(fs::path root, FileHandle handle) : root_(std::move(root)), root_handle_(std::move(handle)) {
    RemoveTemporaries(Root());
  }

  int Root() const { return root_handle_.get(); }
  const fs::path& RootPath() const { return root_; }

  // The handle of the folder `relative` (made when missing); -1 with `error` set when a part of it
  // is a link or no folder.
  int Folder(const fs::path& relative, int& error) {
    if (relative.empty()) return Root();
    if (last_ && last_path_ == relative) return last_.get();
    FileHandle current;
    int at = Root();
    fs::path walked;
    for (const fs::path& part : relative) {
      if (::mkdirat(at, part.c_str(), 0777) != 0 && errno != EEXIST) {
        error = errno;
        return -1;
      }
      OpenedFile next = OpenFolderNoFollow(at, part);
      if (!next) {
        error = next.error == ENOTDIR || next.error == ELOOP ? kNotRegularFolder : next.error;
        return -1;
      }
      current = std::move(next.file);
      at = current.get();
      walked /= part;
      if (entered_.insert(walked).second) RemoveTemporaries(at);
    }
    last_ = std::move(current);
    last_path_ = relative;
    return last_.get();
  }

  // Flushes every folder the export entered below the target, so that the copies' names last
  // across a power cut: 0, or the errno of the first failure. (The target's own entries are
  // flushed with the database's, which comes after them.)
  int SyncFolders() const {
    for (auto folder = entered_.rbegin(); folder != entered_.rend(); ++folder) {
      if (const int error = SyncFolderAt(Root(), *folder)) return error;
    }
    return 0;
  }

  // The names in `folder` as they are spelt.
  static std::set<std::string> Names(int folder) {
    std::set<std::string> names;
    const int copy = ::dup(folder);
    DIR* dir = copy < 0 ? nullptr : ::fdopendir(copy);
    if (dir == nullptr) {
      if (copy >= 0) ::close(copy);
      return names;
    }
    ::rewinddir(dir);
    while (const dirent* entry = ::readdir(dir)) names.insert(entry->d_name);
    ::closedir(dir);
    return names;
  }

  // The working files an interrupted export left in `folder`.
  static void RemoveTemporaries(int folder) {
    for (const std::string& name : Names(folder)) {
      if (name.starts_with(kWorkingFilePrefix) && name.ends_with(kWorkingFileSuffix))
        ::unlinkat(folder, name.c_str(), 0);
    }
  }

  // A value outside errno's range: a part of the path below the target is a link or a file.
  static constexpr int kNotRegularFolder = 0x10001;

 private:
  fs::path root_;
  FileHandle root_handle_;
  FileHandle last_;
  fs::path last_path_;
  std::set<fs::path> entered_;
};

std::string ProblemText(int error) {
  if (error == TargetTree::kNotRegularFolder) return "в папке экспорта на этом пути стоит ссылка или файл";
  return SystemErrorText(error);
}

// The list of the copies an export in progress may leave behind: the copies the earlier export's
// database names and the names the new copies take. An export over an earlier one writes its
// copies under names of their own and switches the database last, so the earlier export stays whole
// until the new one is; then the copies no database names go, and the list with them. A list found
// at the start is of an export that was cut off: its copies the database does not name go then.
constexpr char kLeftoverList[] = ".kadrion-export-copies";
// Far more than the names of any export (each at most a few hundred bytes).
constexpr std::uint64_t kLeftoverListCap = std::uint64_t{64} << 20;

class CopyLedger {
 public:
  // `kept`: names below the target that never go (the target's own files, pictures of the
  // program's albums that lie there).
  CopyLedger(const TargetTree& tree, std::set<fs::path> kept) : tree_(tree), kept_(std::move(kept)) {
    ReadDatabase();
    const SmallFile list =
        ReadSmallFile(tree_.RootPath() / kLeftoverList, kLeftoverListCap, {}, Links::kRefuse);
    if (!list) return;
    for (std::size_t at = 0; at < list.bytes.size();) {
      std::size_t end = list.bytes.find('\0', at);
      if (end == std::string::npos) end = list.bytes.size();
      const fs::path name(list.bytes.substr(at, end - at));
      if (!name.empty() && PathBelow(".", name) == name) listed_.insert(name);
      at = end + 1;
    }
    RemoveUnnamed(named_);
  }

  // Whether the target's database names the copy `name`.
  bool Named(const fs::path& name) const { return named_.contains(name); }

  // Lists `names` with the copies the database names, flushed, before any copy takes one of them:
  // nothing, or the problem.
  std::optional<std::string> Promise(const std::set<fs::path>& names) {
    listed_.insert(names.begin(), names.end());
    listed_.insert(named_.begin(), named_.end());
    std::string bytes;
    for (const fs::path& name : listed_) bytes += name.string() + '\0';
    return PlaceBytesAt(tree_.Root(), kLeftoverList, bytes, true);
  }

  // The database that names `named` is in place: the listed copies it does not name go.
  void Settle(const std::set<fs::path>& named) {
    known_ = true;
    RemoveUnnamed(named);
  }

 private:
  // The copies the target's database names; none known when it cannot be read whole.
  void ReadDatabase() {
    try {
      std::optional<StoreScanner> scanner = StoreScanner::OpenIfPresent(tree_.RootPath() / kDatabaseFileName);
      if (!scanner) return;
      const auto name = [this](const std::string& path) {
        if (const std::optional<fs::path> below = PathBelow(tree_.RootPath(), path)) named_.insert(*below);
      };
      for (std::int32_t index = 0; index < scanner->AlbumCount(); ++index) {
        const AlbumRecord record = scanner->ReadAlbumRecord(index);
        for (const std::string* path : {&record.CoverFile, &record.BackgroundFile, &record.MusicFile})
          name(*path);
      }
      while (scanner->NextEntry()) {
        const PhotoEntry entry = scanner->ReadEntry();
        name(entry.FileName);
        name(entry.SoundFile);
      }
    } catch (const StoreError&) {
      known_ = false;
    }
  }

  // Removes each listed copy that `named` does not name, flushes the folders it was in and, when
  // all went, the list.
  void RemoveUnnamed(const std::set<fs::path>& named) {
    if (!known_) return;
    std::set<fs::path> remaining;
    std::set<fs::path> folders;
    std::map<fs::path, std::set<std::string>> spelt;
    for (const fs::path& name : listed_) {
      if (named.contains(name) || kept_.contains(name)) continue;
      const int error = RemoveFile(name, spelt);
      if (error == 0) folders.insert(name.parent_path());
      if (error != 0 && error != ENOENT) remaining.insert(name);
    }
    listed_ = std::move(remaining);
    for (const fs::path& folder : folders) {
      if (SyncFolderAt(tree_.Root(), folder.empty() ? fs::path(".") : folder) != 0) return;
    }
    if (listed_.empty() && ::unlinkat(tree_.Root(), kLeftoverList, 0) == 0) SyncFolderAt(tree_.Root(), ".");
  }

  // Removes the regular file `name` below the target, following no link: 0 or the errno. `spelt`
  // keeps the names of the folders read.
  int RemoveFile(const fs::path& name, std::map<fs::path, std::set<std::string>>& spelt) const {
    FileHandle current;
    int at = tree_.Root();
    for (const fs::path& part : name.parent_path()) {
      OpenedFile next = OpenFolderNoFollow(at, part);
      if (!next) return next.error;
      current = std::move(next.file);
      at = current.get();
    }
    // Only the name as spelt: where letter case is ignored, another spelling finds another copy.
    const auto [names, added] = spelt.try_emplace(name.parent_path());
    if (added) names->second = TargetTree::Names(at);
    if (!names->second.contains(name.filename().string())) return ENOENT;
    struct stat st;
    if (::fstatat(at, name.filename().c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
    if (!S_ISREG(st.st_mode)) return kNotRegularFile;
    return ::unlinkat(at, name.filename().c_str(), 0) == 0 ? 0 : errno;
  }

  const TargetTree& tree_;
  std::set<fs::path> kept_;
  std::set<fs::path> named_;
  std::set<fs::path> listed_;
  bool known_ = true;
};

std::uintmax_t SizeOf(const fs::path& file) {
  std::error_code error;
  const std::uintmax_t size = fs::file_size(file, error);
  return error ? 0 : size;
}

}  // namespace

std::optional<fs::path> ExportTargetOf(std::string_view typed, std::string_view home) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!typed.empty() && blank(typed.front())) typed.remove_prefix(1);
  while (!typed.empty() && blank(typed.back())) typed.remove_suffix(1);
  std::string path(typed);
  if (path == "~" || path.starts_with("~/")) path = std::string(home) + path.substr(1);
  if (path.empty() || path.front() != '/') return std::nullopt;
  return fs::path(path);
}
namespace {

// What stands at `relative` below the folder `root`, links not followed.
Standing StandingAt(int root, const fs::path& relative) {
  struct stat st;
  if (::fstatat(root, relative.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
    return S_ISREG(st.st_mode) ? Standing::kRegularFile : Standing::kOther;
  return errno == ENOENT ? Standing::kNothing : Standing::kOther;
}

// The bytes of the copy's options file: the program's own. The one place the exported options
// are made.
// None when there is no options file to copy (the failure is reported).
std::optional<std::string> ExportedOptions(const fs::path& options_file, ExportReport& report) {
  SmallFile file = ReadOptionsFileBytes(options_file);
  if (!file) {
    if (file.error != ENOENT) report.failed.push_back(options_file.string() + ": " + file.problem);
    return std::nullopt;
  }
  return std::move(file.bytes);
}

// Reads the source's albums into `plan`: a damaged source stops the export before any copy.
void ReadSource(const fs::path& source_db, ExportPlan& plan) {
  StoreScanner scanner(source_db);
  const std::int32_t count = scanner.AlbumCount();
  for (std::int32_t index = 0; index < count; ++index) plan.AddAlbum(scanner.RawAlbumRecord(index));
  while (scanner.NextEntry()) {
    bool texts_read = false;
    plan.AddEntry({scanner.header().bytes.data(), scanner.header().bytes.size()}, [&] {
      texts_read = true;
      return scanner.RawTextBytes();
    });
    if (!texts_read) scanner.SkipTexts();
  }
}

// Makes the target with its missing parents, flushed into theirs, and opens it, its own
// "Photos.dat" and "PhotoOptions.ini" checked: nothing is written before they are known to be safe
// to replace. The target itself may be a link the user chose (to a stick, say); below it nothing is
// followed.
FileHandle OpenTarget(const fs::path& target, const fs::path& source_db, const ExportOptions& options) {
  std::vector<fs::path> own_files{source_db};
  if (!options.options_file.empty()) own_files.push_back(options.options_file);
  std::error_code made;
  // The folders made for the target are flushed into their parents with the first copies' names.
  fs::path existing = target;
  while (!existing.empty() && existing != existing.root_path() && !fs::exists(existing, made))
    existing = existing.parent_path();
  fs::create_directories(target, made);
  if (!made && existing != target) {
    for (fs::path folder = target.parent_path();; folder = folder.parent_path()) {
      if (const int error = SyncFolder(folder))
        throw StoreError(StoreError::Kind::kWriteFailed, folder, std::nullopt, SystemErrorText(error));
      if (folder == existing || folder == folder.root_path()) break;
    }
  }
  OpenedFile opened_root = OpenFolder(AT_FDCWD, target);
  if (!opened_root)
    throw ExportRefused("«" + target.string() +
                        "»: " + SystemErrorText(made ? made.value() : opened_root.error));
  CheckTargetFile(opened_root.file.get(), target, kDatabaseFileName, own_files);
  CheckTargetFile(opened_root.file.get(), target, kOptionsFileName, own_files);
  return std::move(opened_root.file);
}

// Carries a plan out in the target: the list of the copies first, then the copies, the program's
// files and options, the folders flushed, the database switched last, and the copies it no longer
// names removed.
class ExportWriter {
 public:
  ExportWriter(ExportPlan& plan, TargetTree& tree, const ExportOptions& options, ExportReport& report)
      : plan_(plan), tree_(tree), ledger_(tree, plan.Kept()), options_(options), report_(report) {}

  void Run() {
    plan_.ChooseNames([this](const fs::path& relative) { return StandingAt(tree_.Root(), relative); });
    CountWork();
    std::set<fs::path> names;
    for (const PlannedCopy& copy : plan_.Copies()) names.insert(copy.name);
    if (const std::optional<std::string> problem = ledger_.Promise(names))
      throw StoreError(StoreError::Kind::kWriteFailed, tree_.RootPath() / kLeftoverList, std::nullopt,
                       *problem);
    if (!CopyAlbumFiles() || !CopyProgramFiles() || !WriteOptions()) {
      report_.cancelled = true;
      return;
    }
    // Every copy reaches the disk, name and all, before the database that points at it. (Each copy
    // was flushed on its own: syncfs says nothing of whether anything reached the disk.)
    int error = options_.before_step ? options_.before_step(FileStep::kSync) : 0;
    if (error == 0) error = tree_.SyncFolders();
    if (error != 0)
      throw StoreError(StoreError::Kind::kWriteFailed, tree_.RootPath(), std::nullopt,
                       SystemErrorText(error));
    if (const std::optional<std::string> problem = PlaceDatabase(plan_.Database()))
      throw StoreError(StoreError::Kind::kWriteFailed, tree_.RootPath() / kDatabaseFileName, std::nullopt,
                       *problem);
    report_.database_written = true;
    ledger_.Settle(named_);
  }

 private:
  void CountWork() {
    progress_.files_total =
        plan_.Copies().size() + options_.program_files.size() + (options_.options_file.empty() ? 0 : 1);
    for (const PlannedCopy& copy : plan_.Copies()) progress_.bytes_total += SizeOf(copy.copy.from);
    for (const fs::path& file : options_.program_files) progress_.bytes_total += SizeOf(file);
  }

  // The albums' files; false when the user cancelled. Notes the names the new database gives the
  // copies: the copy's own, or the relocated path of a file that was not copied.
  bool CopyAlbumFiles() {
    for (const PlannedCopy& copy : plan_.Copies()) {
      bool go_on = true;
      const std::optional<fs::path> placed = Copy(copy.copy, copy.name, go_on);
      if (!go_on) return false;
      // A file not copied keeps its own place in the database; a copy the file system gave another
      // name is named by it.
      const fs::path named = placed.value_or(copy.wanted);
      named_.insert(named);
      if (named != copy.name) plan_.Rename(copy, named);
      if (!placed || *placed == copy.wanted) continue;
      if (!ledger_.Named(copy.wanted))
        report_.renamed.push_back(copy.copy.from.string() + " → " + (tree_.RootPath() / *placed).string());
    }
    return true;
  }

  // The program and its fallbacks, replacing what stands at their names; false when cancelled.
  bool CopyProgramFiles() {
    for (const fs::path& file : options_.program_files) {
      bool go_on = true;
      Copy({file, tree_.RootPath() / file.filename()}, file.filename(), go_on, true);
      if (!go_on) return false;
    }
    return true;
  }

  // The copy's options, made from the program's; false when cancelled.
  bool WriteOptions() {
    if (options_.options_file.empty()) return true;
    progress_.current = options_.options_file;
    if (options_.progress && !options_.progress(progress_)) return false;
    std::optional<std::string> bytes = ExportedOptions(options_.options_file, report_);
    const bool source_read = bytes.has_value();
    if (options_.adapt_options) {
      try {
        bytes = options_.adapt_options(bytes.value_or(std::string()), tree_.RootPath());
      } catch (const std::exception& error) {
        report_.failed.push_back(error.what());
      }
    }
    if (!bytes) return true;
    if (const std::optional<std::string> problem =
            PlaceBytesAt(tree_.Root(), kOptionsFileName, *bytes, false)) {
      report_.failed.push_back(options_.options_file.string() + ": " + *problem);
    } else if (source_read) {
      ++report_.copied;
    }
    return true;
  }

  // The database, flushed with its folder; the caller's hook is asked before its rename. Nothing,
  // or the problem.
  std::optional<std::string> PlaceDatabase(std::string_view bytes) {
    if (!options_.before_step) return PlaceBytesAt(tree_.Root(), kDatabaseFileName, bytes, true);
    return PlaceBytesAt(tree_.Root(), kDatabaseFileName, bytes, true, [this](FileStep step) {
      return step == FileStep::kReplace ? options_.before_step(step) : 0;
    });
  }

  // Copies `copy.from` to `name` below the target; the name it took there (another when the file
  // system finds a file of that name under another spelling: vfat and exFAT ignore letter case,
  // "img.jpg" finds "IMG.JPG"), none when it was not copied. False in `go_on` when the user
  // cancelled. `replace`: a file that stands at `name` is replaced (the program's own files).
  std::optional<fs::path> Copy(const ExportCopy& copy, const fs::path& name, bool& go_on,
                               bool replace = false) {
    progress_.current = copy.from;
    go_on = !options_.progress || options_.progress(progress_);
    if (!go_on) return std::nullopt;
    std::optional<fs::path> placed = Place(copy, name, go_on, replace);
    ++progress_.files_done;
    return placed;
  }

  std::optional<fs::path> Place(const ExportCopy& copy, fs::path name, bool& go_on, bool replace) {
    const auto failed = [&](int error) -> std::optional<fs::path> {
      report_.failed.push_back(copy.from.string() + ": " + ProblemText(error));
      return std::nullopt;
    };
    int error = 0;
    const int folder = tree_.Folder(name.parent_path(), error);
    if (folder < 0) return failed(error);
    struct stat st;
    if (::fstatat(folder, name.filename().c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
      if (!S_ISREG(st.st_mode)) return failed(kNotRegularFile);
      if (!replace && !placed_.contains(name)) {
        // Another file answers to the name: the copy takes a free one, listed before it is taken.
        const std::optional<fs::path> free = plan_.TakeFreeName(
            name, [this](const fs::path& relative) { return StandingAt(tree_.Root(), relative); });
        if (!free) return failed(EEXIST);
        name = *free;
        if (const std::optional<std::string> problem = ledger_.Promise({name})) {
          report_.failed.push_back(copy.from.string() + ": " + *problem);
          return std::nullopt;
        }
      }
    } else if (errno != ENOENT) {
      return failed(errno);
    }

    const OpenedFile in = OpenRegularForReading(copy.from);
    if (!in) return failed(in.error);
    ::posix_fadvise(in.file.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    const std::uintmax_t before = progress_.bytes_done;
    // Whole on disk before it takes its name: a power cut never leaves a copy that is only partly
    // there. The folders are flushed once, after the last copy.
    ReplaceOptions writing;
    writing.flush_folder = false;
    writing.mode = in.info.st_mode & 0777;
    try {
      AtomicReplace out(folder, name.filename().string(), WorkingFileName(), writing);
      error = out.CopyFrom(in.file.get(), [&](std::uint64_t copied) {
        progress_.bytes_done = before + copied;
        return !options_.progress || options_.progress(progress_);
      });
      if (error == 0) {
        progress_.bytes_done = before + out.size();
        out.Replace();
      }
    } catch (const ReplaceError& refused) {
      progress_.bytes_done = before;
      report_.failed.push_back(copy.from.string() + ": " + refused.problem());
      return std::nullopt;
    }
    if (error != 0) {
      progress_.bytes_done = before;
      if (error == ECANCELED) {
        go_on = false;
        return std::nullopt;
      }
      return failed(error);
    }
    placed_.insert(name);
    ++report_.copied;
    return name;
  }

  ExportPlan& plan_;
  TargetTree& tree_;
  CopyLedger ledger_;
  const ExportOptions& options_;
  ExportReport& report_;
  ExportProgress progress_;
  std::set<fs::path> placed_;  // the copies made, below the target
  std::set<fs::path> named_;   // the names the new database gives the copies
};

}  // namespace

ExportReport ExportAlbums(const fs::path& source_db, const fs::path& target_in,
                          const ExportSelection& selection, const ExportOptions& options,
                          const PathMapping& source_paths) {
  if (target_in.empty()) throw ExportRefused("Папка для экспорта не указана.");
  const fs::path target = CleanTarget(target_in);
  if (!target.is_absolute())
    throw ExportRefused("«" + target_in.string() + "»: укажите папку для экспорта полным путём.");
  if (target == target.root_path())
    throw ExportRefused("Экспорт в корень файловой системы невозможен: укажите папку.");
  if (SamePlace(target, fs::absolute(source_db).parent_path()))
    throw ExportRefused("Экспорт в папку самой программы невозможен: укажите другую папку.");

  std::error_code resolved;
  ExportPlan plan(target, fs::weakly_canonical(target, resolved), selection, source_paths,
                  options.program_files);
  ReadSource(source_db, plan);
  ExportReport report;
  report.folder = target;
  report.albums = plan.Albums();
  report.pictures = plan.Pictures();
  report.left_out = plan.LeftOut();
  TargetTree tree(target, OpenTarget(target, source_db, options));
  ExportWriter(plan, tree, options, report).Run();
  return report;
}

}  // namespace kadrion
