#include "store/album_export.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <set>
#include <system_error>
#include <utility>

#include "common/atomic_replace.h"
#include "common/system_error_text.h"
#include "store/records.h"
#include "store/store_scanner.h"
#include "store/text255.h"

namespace kadrion {
namespace {

namespace fs = std::filesystem;

// The target as the user gave it, absolute and without a trailing separator.
fs::path CleanTarget(const fs::path& target) {
  std::string text = target.string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return fs::absolute(fs::path(text)).lexically_normal();
}

// Whether two paths name the same file or folder.
bool SamePlace(const fs::path& a, const fs::path& b) {
  std::error_code error;
  if (fs::equivalent(a, b, error)) return true;
  return a.lexically_normal() == b.lexically_normal();
}

// The place of one path field of the exported database: the copy's path goes into the field, and
// the copy is planned. False (with the reason in `left_out`) when the relocated path cannot be stored.
class Relocation {
 public:
  Relocation(fs::path target, const PathMapping& source_paths)
      : target_(std::move(target)), source_paths_(source_paths) {}

  bool Relocate(char* field, const std::string& what, ExportReport& report) {
    const std::string source = source_paths_.Apply(DecodeText255(field));
    const std::optional<fs::path> copy = RelocatePath(target_, source);
    if (!copy) {
      report.left_out.push_back(what + ": «" + source + "» выходит за папку экспорта");
      return false;
    }
    std::string encoded;
    try {
      encoded = EncodeStoredText(copy->string());
    } catch (const TextError& error) {
      report.left_out.push_back(what + ": " + error.what());
      return false;
    }
    Text255 text;
    WriteText255(encoded, text);
    std::memcpy(field, text.data(), text.size());
    if (planned_.insert(source + '\0' + copy->string()).second) copies_.push_back({fs::path(source), *copy});
    return true;
  }

  std::vector<ExportCopy>& Copies() { return copies_; }

 private:
  fs::path target_;
  const PathMapping& source_paths_;
  std::set<std::string> planned_;  // the same file is copied once, however often it is used
  std::vector<ExportCopy> copies_;
};

// Copies `from` over `to` inside the kernel (copy_file_range, falling back to read and write
// where the file systems cannot), with `from`'s permission bits. 0 or the errno of the failure.
int CopyFileFast(const fs::path& from, const fs::path& to) {
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return errno;
  struct stat info {};
  if (::fstat(in, &info) != 0 || !S_ISREG(info.st_mode)) {
    const int error = S_ISREG(info.st_mode) ? errno : EINVAL;
    ::close(in);
    return error;
  }
  ::posix_fadvise(in, 0, 0, POSIX_FADV_SEQUENTIAL);
  const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, info.st_mode & 0777);
  if (out < 0) {
    const int error = errno;
    ::close(in);
    return error;
  }
  int error = 0;
  bool in_kernel = true;
  std::vector<char> buffer;
  for (;;) {
    ssize_t done = -1;
    if (in_kernel) {
      done = ::copy_file_range(in, nullptr, out, nullptr, std::size_t{1} << 30, 0);
      if (done < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) {
        in_kernel = false;
        continue;
      }
    } else {
      buffer.resize(std::size_t{1} << 20);
      done = ::read(in, buffer.data(), buffer.size());
      for (ssize_t written = 0; done > 0 && written < done;) {
        const ssize_t n = ::write(out, buffer.data() + written, static_cast<std::size_t>(done - written));
        if (n < 0 && errno != EINTR) {
          done = -1;
          break;
        }
        if (n > 0) written += n;
      }
    }
    if (done == 0) break;
    if (done < 0 && errno != EINTR) {
      error = errno;
      break;
    }
  }
  ::close(in);
  if (::close(out) != 0 && error == 0) error = errno;
  return error;
}

std::uintmax_t SizeOf(const fs::path& file) {
  std::error_code error;
  const std::uintmax_t size = fs::file_size(file, error);
  return error ? 0 : size;
}

}  // namespace

std::optional<std::int32_t> SelectionRank(const ExportSelection& selection, std::int32_t key) {
  const auto found = std::lower_bound(selection.begin(), selection.end(), key);
  if (found == selection.end() || *found != key) return std::nullopt;
  return static_cast<std::int32_t>(found - selection.begin()) + 1;
}

std::optional<fs::path> RelocatePath(const fs::path& target, std::string_view path) {
  std::string text(path);
  if (text.size() >= 2 && text[1] == ':' && std::isalpha(static_cast<unsigned char>(text[0])))
    text.erase(0, 2);
  std::replace(text.begin(), text.end(), '\\', '/');
  const fs::path inside = fs::path(text).lexically_normal().relative_path();
  if (inside.empty() || !inside.has_filename() || *inside.begin() == "..") return std::nullopt;
  return target / inside;
}

ExportReport ExportAlbums(const fs::path& source_db, const fs::path& target_in,
                          const ExportSelection& selection, const ExportOptions& options,
                          const PathMapping& source_paths) {
  if (target_in.empty()) throw ExportRefused("Папка для экспорта не указана.");
  const fs::path target = CleanTarget(target_in);
  if (target == target.root_path())
    throw ExportRefused("Экспорт в корень файловой системы невозможен: укажите папку.");
  if (SamePlace(target, fs::absolute(source_db).parent_path()))
    throw ExportRefused("Экспорт в папку самой программы невозможен: укажите другую папку.");

  // The new database is made in memory first: a damaged source stops the export before any copy.
  ExportReport report;
  report.folder = target;
  Relocation relocation(target, source_paths);
  std::string records;
  std::string entries;
  {
    StoreScanner scanner(source_db);
    const std::int32_t count = scanner.AlbumCount();
    for (std::int32_t index = 0; index < count; ++index) {
      std::string record(scanner.RawAlbumRecord(index));
      const std::optional<std::int32_t> rank =
          SelectionRank(selection, GetInt32(record.data() + kRecordKeyAt));
      if (!rank) continue;
      PutInt32(*rank, record.data() + kRecordKeyAt);
      const std::string album = "Альбом «" + DecodeText255(record.data() + kRecordNameAt) + "»";
      // A field that cannot be relocated keeps the path it had.
      for (const size_t field : {kRecordCoverAt, kRecordBackgroundAt, kRecordMusicAt}) {
        if (record[field] != '\0') relocation.Relocate(record.data() + field, album, report);
      }
      records += record;
      ++report.albums;
    }
    while (scanner.NextEntry()) {
      const EntryHeader& header = scanner.header();
      const std::optional<std::int32_t> rank = SelectionRank(selection, header.AlbumKey);
      if (!rank) {
        scanner.SkipTexts();
        continue;
      }
      std::string bytes(header.bytes.data(), header.bytes.size());
      PutInt32(*rank, bytes.data() + kEntryKeyAt);
      if (!relocation.Relocate(bytes.data() + kEntryFileNameAt, "Картинка", report)) {
        scanner.SkipTexts();
        continue;
      }
      entries += bytes;
      entries += scanner.RawTextBytes();
      ++report.pictures;
    }
  }

  fs::create_directories(target);
  std::vector<ExportCopy> copies = std::move(relocation.Copies());
  const size_t picture_files = copies.size();
  for (const fs::path& file : options.program_files) copies.push_back({file, target / file.filename()});
  ExportProgress progress;
  progress.files_total = copies.size();
  for (const ExportCopy& copy : copies) progress.bytes_total += SizeOf(copy.from);

  const auto copy_one = [&](const ExportCopy& copy) {
    progress.current = copy.from;
    if (options.progress && !options.progress(progress)) return false;
    std::error_code error;
    fs::create_directories(copy.to.parent_path(), error);
    // A file is never copied onto itself (which would empty it).
    if (!error && fs::equivalent(copy.from, copy.to, error))
      error = std::make_error_code(std::errc::file_exists);
    if (!error || error == std::errc::no_such_file_or_directory)
      error.assign(CopyFileFast(copy.from, copy.to), std::generic_category());
    if (error) {
      report.failed.push_back(copy.from.string() + ": " + SystemErrorText(error.value()));
    } else {
      ++report.copied;
      progress.bytes_done += SizeOf(copy.to);
    }
    ++progress.files_done;
    return true;
  };
  // The database's working copy is written and flushed before the files, while there is little
  // for the flush to wait for; it takes its place once the files are there. A cancelled export
  // removes it and leaves no database.
  std::string database(kAlbumCountSize, '\0');
  PutInt32(report.albums, database.data());
  AtomicReplace replace(target / "Photos.dat", "Photos.da$");
  replace.Write(database);
  replace.Write(records);
  replace.Write(entries);
  replace.Finish();
  for (size_t i = 0; i < picture_files; ++i) {
    if (!copy_one(copies[i])) {
      report.cancelled = true;
      return report;
    }
  }
  replace.Replace();

  for (size_t i = picture_files; i < copies.size(); ++i) {
    if (!copy_one(copies[i])) {
      report.cancelled = true;
      return report;
    }
  }
  return report;
}

}  // namespace kadrion
