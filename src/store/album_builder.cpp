#include "store/album_builder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <system_error>

#include "store/folder_listing.h"
#include "store/records.h"
#include "store/store_error.h"
#include "store/store_scanner.h"
#include "store/text255.h"

namespace kadrion {
namespace {

namespace fs = std::filesystem;

constexpr char kWorkingCopyName[] = "Photos.da$";

[[noreturn]] void WriteFailed(const fs::path& file, int error) {
  throw std::system_error(error, std::generic_category(), file.string() + ": writing failed");
}

std::string JoinPath(std::string_view folder, std::string_view name) {
  std::string path(folder);
  if (!path.ends_with('/')) path += '/';
  path += name;
  return path;
}

int OpenFile(const fs::path& file, int flags, mode_t mode = 0) {
  int fd;
  do {
    fd = ::open(file.c_str(), flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

void WriteAt(int fd, const fs::path& file, std::string_view bytes, std::uint64_t at) {
  while (!bytes.empty()) {
    const ssize_t put = ::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(at));
    if (put < 0) {
      if (errno == EINTR) continue;
      WriteFailed(file, errno);
    }
    if (put == 0) WriteFailed(file, EIO);
    bytes.remove_prefix(static_cast<size_t>(put));
    at += static_cast<std::uint64_t>(put);
  }
}

void SyncFolderOf(const fs::path& file) {
  // Makes the rename itself durable; a file system that cannot sync a folder loses nothing by it.
  const int fd =
      OpenFile(file.parent_path().empty() ? fs::path(".") : file.parent_path(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// "Photos.da$" being written. It replaces the database only through Replace(); dropped before
// that (an exception on the way), it is closed and removed and the database stays as it was.
class WorkingCopy {
 public:
  explicit WorkingCopy(const fs::path& db) : db_(db), file_(db.parent_path() / kWorkingCopyName) {
    // A fresh file each time: whatever was left under the name (even a link leading elsewhere)
    // is never written through.
    if (::unlink(file_.c_str()) != 0 && errno != ENOENT) WriteFailed(file_, errno);
    fd_ = OpenFile(file_, O_WRONLY | O_CREAT | O_EXCL, 0666);
    if (fd_ < 0) WriteFailed(file_, errno);
  }
  ~WorkingCopy() {
    if (fd_ >= 0) ::close(fd_);
    if (!replaced_) ::unlink(file_.c_str());
  }
  WorkingCopy(const WorkingCopy&) = delete;
  WorkingCopy& operator=(const WorkingCopy&) = delete;

  void Append(std::string_view bytes) {
    buffer_ += bytes;
    if (buffer_.size() >= kFlushSize) Flush();
  }

  // Copies bytes [from, to) of `source` (already open as `source_fd`) as they are.
  void AppendCopy(int source_fd, const fs::path& source, std::uint64_t from, std::uint64_t to) {
    Flush();
    std::unique_ptr<char[]> chunk(new char[kFlushSize]);
    while (from < to) {
      const size_t want = static_cast<size_t>(std::min<std::uint64_t>(kFlushSize, to - from));
      const ssize_t got = ::pread(source_fd, chunk.get(), want, static_cast<off_t>(from));
      if (got < 0) {
        if (errno == EINTR) continue;
        throw StoreError(StoreError::Kind::kReadFailed, source, from, std::strerror(errno));
      }
      if (got == 0) throw StoreError(StoreError::Kind::kReadFailed, source, from, "the file became shorter");
      Append(std::string_view(chunk.get(), static_cast<size_t>(got)));
      Flush();
      from += static_cast<std::uint64_t>(got);
    }
  }

  // Replaces bytes already appended, starting at `at`.
  void Overwrite(std::uint64_t at, std::string_view bytes) {
    Flush();
    WriteAt(fd_, file_, bytes, at);
  }

  // Gives the copy the permissions of the database it replaces.
  void TakeModeOf(int source_fd) {
    struct stat st;
    if (::fstat(source_fd, &st) == 0) ::fchmod(fd_, st.st_mode & 07777);
  }

  void Replace() {
    Flush();
    if (::fsync(fd_) != 0) WriteFailed(file_, errno);
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) WriteFailed(file_, errno);
    if (::rename(file_.c_str(), db_.c_str()) != 0) WriteFailed(db_, errno);
    replaced_ = true;
    SyncFolderOf(db_);
  }

 private:
  static constexpr size_t kFlushSize = 256 * 1024;

  void Flush() {
    WriteAt(fd_, file_, buffer_, written_);
    written_ += buffer_.size();
    buffer_.clear();
  }

  fs::path db_;
  fs::path file_;
  int fd_ = -1;
  std::string buffer_;
  std::uint64_t written_ = 0;
  bool replaced_ = false;
};

// The entries for `paths` numbered from `first_number` on, with the paths that cannot be
// stored set aside (they take no number).
struct PackedPictures {
  std::string bytes;
  AddedPictures added;
};

PackedPictures PackPictures(std::int32_t key, std::int32_t first_number,
                            const std::vector<std::string>& paths) {
  PackedPictures packed;
  packed.added.AlbumKey = key;
  packed.added.first_number = first_number;
  std::int64_t number = first_number;
  for (const std::string& path : paths) {
    // Only a damaged store numbers this high; AddPictures checks there is room beforehand.
    if (number > INT32_MAX) throw std::overflow_error("no picture numbers left");
    PhotoEntry entry;
    entry.AlbumKey = key;
    entry.FileName = path;
    entry.PictureNumber = static_cast<std::int32_t>(number);
    try {
      packed.bytes += PackPhotoEntry(entry);
    } catch (const TextError&) {
      packed.added.unstorable.push_back(path);
      continue;
    }
    packed.added.stored.push_back(path);
    ++number;
  }
  return packed;
}

// A path as it is stored: a relative one would name another file whenever the program runs
// from another folder, so it is taken from the current folder now.
std::string Absolute(std::string_view path) {
  if (path.empty() || fs::path(path).is_absolute()) return std::string(path);
  return (fs::current_path() / fs::path(path)).string();
}

// The database as it stands, walked end to end so that damage is found before anything is
// written, with what it holds under one album key.
struct StoreShape {
  std::int32_t album_count = 0;
  std::uint64_t entries_offset = kAlbumCountSize;
  std::uint64_t size = 0;
  std::int32_t highest_number = 0;     // of the key asked for
  std::uint64_t highest_at = 0;        // where that number stands
  std::vector<std::uint64_t> entries;  // offsets of the entries with the key
};

// Walks the store, looking at the entries of `key`, or with no key of the album that would be
// added next (AlbumCount + 1).
StoreShape Walk(StoreScanner& scanner, std::optional<std::int32_t> key) {
  StoreShape shape;
  shape.album_count = scanner.AlbumCount();
  shape.entries_offset = scanner.EntriesOffset();
  shape.size = scanner.size();
  const std::int64_t wanted = key ? *key : std::int64_t{shape.album_count} + 1;
  while (scanner.NextEntry()) {
    const EntryHeader& header = scanner.header();
    if (header.AlbumKey != wanted) continue;
    shape.entries.push_back(header.offset);
    if (header.PictureNumber > shape.highest_number) {
      shape.highest_number = header.PictureNumber;
      shape.highest_at = header.offset;
    }
  }
  return shape;
}

}  // namespace

bool IsPictureFile(std::string_view name) {
  return IsExtension(name, "BMP") || IsExtension(name, "JPG") || IsExtension(name, "GIF");
}

std::vector<std::string> ScanFolder(std::string_view folder, bool include_subfolders) {
  std::vector<std::string> pictures;
  // Depth first without recursion, so that no depth of folders can exhaust the stack.
  struct Level {
    std::string path;
    std::vector<FolderItem> items;
    size_t next = 0;
  };
  std::vector<Level> levels;
  levels.push_back({std::string(folder), ListFolder(fs::path(folder)), 0});
  while (!levels.empty()) {
    Level& level = levels.back();
    if (level.next == level.items.size()) {
      levels.pop_back();
      continue;
    }
    const FolderItem& item = level.items[level.next++];
    if (item.folder) {
      if (include_subfolders && item.enterable) {
        std::string path = JoinPath(level.path, item.name);
        std::vector<FolderItem> items = ListFolder(fs::path(path));
        levels.push_back({std::move(path), std::move(items), 0});  // `level` is not used after this
      }
      continue;
    }
    if (IsPictureFile(item.name)) pictures.push_back(JoinPath(level.path, item.name));
  }
  return pictures;
}

AddedPictures AddAlbum(const fs::path& db, std::string_view name, std::string_view folder,
                       bool include_subfolders) {
  AlbumRecord record;
  record.AlbumName = std::string(name);
  std::string record_bytes = PackAlbumRecord(record);  // refuses a name that cannot be stored

  std::optional<StoreScanner> scanner = StoreScanner::OpenIfPresent(db);
  StoreShape shape;
  if (scanner) shape = Walk(*scanner, std::nullopt);
  // The file size keeps the count far below this; only the arithmetic needs the check.
  if (shape.album_count == INT32_MAX) {
    throw StoreError(StoreError::Kind::kDamaged, db, 0, "no album keys left");
  }
  const std::int32_t key = shape.album_count + 1;
  PutInt32(key, record_bytes.data() + kRecordKeyAt);

  PackedPictures pictures = PackPictures(key, 1, ScanFolder(Absolute(folder), include_subfolders));

  WorkingCopy copy(db);
  std::string count(kAlbumCountSize, '\0');
  PutInt32(key, count.data());
  copy.Append(count);
  if (scanner) {
    // The records and entries go across byte for byte, whatever their fields hold.
    const int source = OpenFile(db, O_RDONLY);
    if (source < 0) throw StoreError(StoreError::Kind::kCannotOpen, db, std::nullopt, std::strerror(errno));
    struct Closer {
      int fd;
      ~Closer() { ::close(fd); }
    } closer{source};
    copy.TakeModeOf(source);
    copy.AppendCopy(source, db, kAlbumCountSize, shape.entries_offset);
    copy.Append(record_bytes);
    copy.AppendCopy(source, db, shape.entries_offset, shape.size);
    // Entries that already carry the new key belong to no album (left over from damage); as
    // they stand they would take the new album's numbers and hide its pictures. They stay in
    // the file, still hidden, under the key 0 that no album has.
    for (const std::uint64_t at : shape.entries) {
      copy.Overwrite(at + kAlbumRecordSize + kEntryKeyAt, std::string(4, '\0'));
    }
  } else {
    copy.Append(record_bytes);
  }
  copy.Append(pictures.bytes);
  copy.Replace();
  return std::move(pictures.added);
}

AddedPictures AddPictures(const fs::path& db, std::int32_t key, const std::vector<std::string>& files) {
  StoreScanner scanner(db);
  const StoreShape shape = Walk(scanner, key);
  if (key < 1 || key > shape.album_count) {
    throw std::out_of_range("no album has the key " + std::to_string(key));
  }
  if (files.size() > static_cast<size_t>(INT32_MAX - shape.highest_number)) {
    throw StoreError(
        StoreError::Kind::kDamaged, db, shape.highest_at + kEntryNumberAt,
        "the picture number " + std::to_string(shape.highest_number) + " leaves no room for more pictures");
  }
  std::vector<std::string> paths;
  paths.reserve(files.size());
  for (const std::string& file : files) paths.push_back(Absolute(file));
  PackedPictures pictures = PackPictures(key, shape.highest_number + 1, paths);
  if (pictures.bytes.empty()) return std::move(pictures.added);

  const int fd = OpenFile(db, O_WRONLY);
  if (fd < 0) WriteFailed(db, errno);
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st;
  if (::fstat(fd, &st) != 0) WriteFailed(db, errno);
  if (static_cast<std::uint64_t>(st.st_size) != shape.size) {
    throw StoreError(StoreError::Kind::kReadFailed, db, std::nullopt, "the file changed while it was read");
  }
  // All or nothing: a reader must never meet half an entry at the end of the file.
  try {
    WriteAt(fd, db, pictures.bytes, shape.size);
    if (::fsync(fd) != 0) WriteFailed(db, errno);
  } catch (...) {
    if (::ftruncate(fd, static_cast<off_t>(shape.size)) == 0) ::fsync(fd);
    throw;
  }
  return std::move(pictures.added);
}

}  // namespace kadrion
