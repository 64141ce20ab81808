#include "common/atomic_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "common/file_handle.h"
#include "common/system_error_text.h"

namespace kadrion {
namespace {

namespace fs = std::filesystem;

constexpr int kMaxLinkHops = 40;

// The file a chain of symbolic links leads to; the path itself when it is no link (or does not
// exist). Only the last component is followed: folders on the way may be links, the rename
// works through them.
fs::path ResolveLinks(const fs::path& path, int& error) {
  fs::path file = path;
  for (int hops = 0; hops < kMaxLinkHops; ++hops) {
    struct stat st;
    if (::lstat(file.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return file;
    std::error_code ec;
    const fs::path link = fs::read_symlink(file, ec);
    if (ec) {
      error = ec.value();
      return file;
    }
    file = link.is_absolute() ? link : file.parent_path() / link;
  }
  error = ELOOP;
  return file;
}

}  // namespace

int BeforeStep(const ReplaceOptions& options, FileStep step) {
  return options.before_step ? options.before_step(step) : 0;
}

ReplaceError::ReplaceError(Kind kind, std::filesystem::path file, std::uint64_t written, std::string problem)
    : std::runtime_error(file.string() + ": " + problem),
      kind_(kind),
      file_(std::move(file)),
      written_(written),
      problem_(std::move(problem)) {}

std::string WorkingFileName() {
  static std::atomic<unsigned> counter{0};
  std::string name(kWorkingFilePrefix);
  name += std::to_string(::getpid()) + "-" + std::to_string(counter++);
  name += kWorkingFileSuffix;
  return name;
}

AtomicReplace::Place AtomicReplace::PlaceOf(const fs::path& target) {
  int link_error = 0;
  const fs::path file = ResolveLinks(target, link_error);
  if (link_error != 0)
    throw ReplaceError(ReplaceError::Kind::kRefused, target, 0, SystemErrorText(link_error));
  OpenedFile folder = OpenFolder(AT_FDCWD, file.has_parent_path() ? file.parent_path() : fs::path("."));
  if (!folder) throw ReplaceError(ReplaceError::Kind::kCannotCreate, file, 0, SystemErrorText(folder.error));
  const int handle = folder.file.get();
  return {handle, std::move(folder.file), file.parent_path(), file.filename().string()};
}

AtomicReplace::AtomicReplace(const fs::path& target, std::string_view copy_name,
                             const ReplaceOptions& options)
    : AtomicReplace(PlaceOf(target), copy_name, options) {}

AtomicReplace::AtomicReplace(int folder, std::string_view name, std::string_view copy_name,
                             const ReplaceOptions& options)
    : AtomicReplace(Place{folder, {}, {}, std::string(name)}, copy_name, options) {}

AtomicReplace::AtomicReplace(Place place, std::string_view copy_name, const ReplaceOptions& options)
    : options_(options),
      target_(place.shown_folder / place.name),
      copy_(place.shown_folder / fs::path(copy_name)),
      own_folder_(std::move(place.own_folder)),
      folder_(place.folder),
      name_(std::move(place.name)),
      capacity_(options.buffer_size > 0 ? options.buffer_size : 1) {
  if (name_.empty() || name_.find('/') != std::string::npos || copy_name.empty() ||
      copy_name.find('/') != std::string_view::npos || copy_name == name_) {
    throw std::invalid_argument("the file and its working copy need names of their own in the folder");
  }
  Open(copy_name);
}

void AtomicReplace::Open(std::string_view copy_name) {
  copy_name_ = copy_name;
  struct stat old;
  const bool exists = ::fstatat(folder_, name_.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0;
  if (!exists && errno != ENOENT) Fail(ReplaceError::Kind::kRefused, target_, SystemErrorText(errno));
  if (exists) {
    if (!S_ISREG(old.st_mode)) Fail(ReplaceError::Kind::kRefused, target_, "это не обычный файл");
    // A file without any write permission is one the user protected; the rename would replace
    // it all the same, so it is refused here (as it is for any user, the superuser included).
    if ((old.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
      Fail(ReplaceError::Kind::kRefused, target_, "файл защищён от записи");
    }
    if (::faccessat(folder_, name_.c_str(), W_OK, 0) != 0) {
      Fail(ReplaceError::Kind::kRefused, target_, SystemErrorText(errno));
    }
  }

  buffer_.reset(new char[capacity_]);  // before the copy exists: nothing may throw after it is made
  // Made afresh rather than truncated: whatever a crash or anything else left under this name
  // (a link, a file of another owner) is never written through.
  if (::unlinkat(folder_, copy_name_.c_str(), 0) != 0 && errno != ENOENT) {
    Fail(ReplaceError::Kind::kCannotCreate, copy_, SystemErrorText(errno));
  }
  OpenedFile created = CreateNoFollow(folder_, copy_name_, options_.mode.value_or(exists ? 0600 : 0666));
  if (!created) Fail(ReplaceError::Kind::kCannotCreate, copy_, SystemErrorText(created.error));
  fd_ = std::move(created.file);
  if (exists && !options_.mode) {
    // The copy becomes the file: it takes its permissions, and its owner where that is allowed.
    ::fchmod(fd_.get(), old.st_mode & 07777);
    if (::fchown(fd_.get(), old.st_uid, old.st_gid) != 0) {
      // Only the superuser may give a file away; a copy owned by the user is as good.
    }
  }
}

AtomicReplace::~AtomicReplace() {
  fd_.Close();
  if (!replaced_) ::unlinkat(folder_, copy_name_.c_str(), 0);
}

void AtomicReplace::Fail(ReplaceError::Kind kind, const fs::path& file, std::string problem) {
  throw ReplaceError(kind, file, written_, std::move(problem));
}

void AtomicReplace::Write(std::string_view bytes) {
  if (finished_) throw std::logic_error("the working copy is already complete");
  while (!bytes.empty()) {
    const size_t n = std::min(bytes.size(), capacity_ - used_);
    std::memcpy(buffer_.get() + used_, bytes.data(), n);
    used_ += n;
    bytes.remove_prefix(n);
    if (used_ == capacity_) Flush();
  }
}

void AtomicReplace::Flush() {
  const char* p = buffer_.get();
  size_t left = used_;
  while (left > 0) {
    const int injected = BeforeStep(options_, FileStep::kWrite);
    const ssize_t n = injected != 0 ? (errno = injected, -1) : ::write(fd_.get(), p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) Fail(ReplaceError::Kind::kWriteFailed, copy_, SystemErrorText(errno));
    if (n == 0) Fail(ReplaceError::Kind::kWriteFailed, copy_, "ни один байт не записан");
    p += n;
    left -= static_cast<size_t>(n);
    written_ += static_cast<std::uint64_t>(n);
  }
  used_ = 0;
}

void AtomicReplace::Finish() {
  if (finished_) return;
  Flush();
  const int sync_injected = options_.flush_file ? BeforeStep(options_, FileStep::kSync) : 0;
  if (sync_injected != 0 || (options_.flush_file && ::fsync(fd_.get()) != 0)) {
    Fail(ReplaceError::Kind::kWriteFailed, copy_,
         SystemErrorText(sync_injected != 0 ? sync_injected : errno));
  }
  // Every byte was counted as it went out; the file must hold exactly those.
  struct stat st;
  if (::fstat(fd_.get(), &st) != 0) Fail(ReplaceError::Kind::kWriteFailed, copy_, SystemErrorText(errno));
  if (static_cast<std::uint64_t>(st.st_size) != written_) {
    Fail(ReplaceError::Kind::kWriteFailed, copy_,
         "в файле " + std::to_string(st.st_size) + " байт вместо " + std::to_string(written_));
  }
  // An error on close may be a write that never reached the disk.
  if (const int error = fd_.Close()) Fail(ReplaceError::Kind::kWriteFailed, copy_, SystemErrorText(error));
  finished_ = true;
}

void AtomicReplace::Replace() {
  Finish();
  const int injected = BeforeStep(options_, FileStep::kReplace);
  if (injected != 0 || ::renameat(folder_, copy_name_.c_str(), folder_, name_.c_str()) != 0) {
    Fail(ReplaceError::Kind::kReplaceFailed, target_, SystemErrorText(injected != 0 ? injected : errno));
  }
  replaced_ = true;
  if (!options_.flush_file || !options_.flush_folder) return;
  // Makes the rename last across a power cut: until the folder is on disk, the old file may come
  // back. A folder that cannot be flushed is said: the file is in place, but may not stay.
  const int injected_sync = BeforeStep(options_, FileStep::kSyncFolder);
  const int error = injected_sync != 0 ? injected_sync : SyncFolderAt(folder_, ".");
  if (error != 0) Fail(ReplaceError::Kind::kSyncFailed, target_.parent_path(), SystemErrorText(error));
}

int AtomicReplace::CopyFrom(int in, const std::function<bool(std::uint64_t copied)>& more) {
  if (finished_) throw std::logic_error("the working copy is already complete");
  Flush();
  const int error = CopyPieces(in, more);
  // The pieces written by offset leave the file's own position behind; later writes go on from
  // the end.
  if (::lseek(fd_.get(), static_cast<off_t>(written_), SEEK_SET) < 0 && error == 0) return errno;
  return error;
}

int AtomicReplace::CopyPieces(int in, const std::function<bool(std::uint64_t copied)>& more) {
  // Pieces a file is copied in: a cancel is honoured between them.
  constexpr std::size_t kPiece = std::size_t{4} << 20;
  struct stat st;
  if (::fstat(in, &st) != 0) return errno;
  const auto size = static_cast<std::uint64_t>(st.st_size);
  bool in_kernel = true;
  std::vector<char> buffer;
  std::uint64_t copied = 0;
  for (;;) {
    // Asked only while bytes remain: a small file is one piece without a question.
    if (copied > 0 && copied < size && more && !more(copied)) return ECANCELED;
    ssize_t n = -1;
    if (in_kernel) {
      n = ::copy_file_range(in, nullptr, fd_.get(), nullptr, kPiece, 0);
      if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) {
        in_kernel = false;
        continue;
      }
    } else {
      buffer.resize(kPiece);
      n = ::read(in, buffer.data(), buffer.size());
      if (n > 0) {
        if (const int error =
                WriteAllAt(fd_.get(), written_, std::string_view(buffer.data(), static_cast<std::size_t>(n))))
          return error;
      }
    }
    if (n == 0) return 0;
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    copied += static_cast<std::uint64_t>(n);
    written_ += static_cast<std::uint64_t>(n);
  }
}

int SyncFolder(const fs::path& folder) {
  return SyncFolderAt(AT_FDCWD, folder.empty() ? fs::path(".") : folder);
}

int SyncFolderAt(int folder, const fs::path& name) {
  const OpenedFile dir = OpenFolder(folder, name);
  if (!dir) return dir.error;
  if (::fsync(dir.file.get()) == 0) return 0;
  // A file system that cannot flush a folder at all keeps its renames as well as it can.
  return errno == EINVAL || errno == EROFS ? 0 : errno;
}

void WriteFileAtomically(const fs::path& folder, std::string_view name, std::string_view bytes,
                         const ReplaceOptions& options) {
  AtomicReplace copy(folder / fs::path(name), std::string(name) + ".part", options);
  copy.Write(bytes);
  copy.Replace();
}

void WriteFileAtomically(int folder, std::string_view name, std::string_view bytes,
                         const ReplaceOptions& options) {
  AtomicReplace copy(folder, name, WorkingFileName(), options);
  copy.Write(bytes);
  copy.Replace();
}

namespace {

// The file a copy is made from, open; std::filesystem::filesystem_error naming it when it cannot be.
OpenedFile OpenSource(const fs::path& from) {
  OpenedFile in = OpenRegularForReading(from);
  // The code is an errno value or kNotRegularFile, both of which SystemErrorText words.
  if (!in) throw fs::filesystem_error("open", from, std::error_code(in.error, std::generic_category()));
  return in;
}

void CopyInto(const OpenedFile& in, const fs::path& from, AtomicReplace& copy) {
  if (const int error = copy.CopyFrom(in.file.get()))
    throw ReplaceError(ReplaceError::Kind::kWriteFailed, from, copy.size(), SystemErrorText(error));
  copy.Replace();
}

}  // namespace

void CopyFileWhole(const fs::path& from, const fs::path& to, const ReplaceOptions& options) {
  const OpenedFile in = OpenSource(from);
  AtomicReplace copy(to, to.filename().string() + ".part", options);
  CopyInto(in, from, copy);
}

void CopyFileWhole(const fs::path& from, int folder, std::string_view name, const ReplaceOptions& options) {
  const OpenedFile in = OpenSource(from);
  AtomicReplace copy(folder, name, WorkingFileName(), options);
  CopyInto(in, from, copy);
}

}  // namespace kadrion
