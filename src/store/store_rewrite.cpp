#include "store/store_rewrite.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string_view>

#include "store/cp1251.h"
#include "store/store_error.h"
#include "store/text255.h"

namespace kadrion {
namespace {

std::string Reason(int error) { return std::strerror(error); }

// Runs the test hook, if any, before a call that changes the disk; nonzero means "fail with this".
int BeforeStep(const RewriteOptions& options, FileStep step) {
  return options.before_step ? options.before_step(step) : 0;
}

// The working copy, written through one buffer so that a large database costs a few large
// writes and no more memory than the buffer.
class CopyWriter {
 public:
  CopyWriter(int fd, const std::filesystem::path& file, const RewriteOptions& options)
      : fd_(fd),
        file_(file),
        options_(options),
        capacity_(options.buffer_size > 0 ? options.buffer_size : 1),
        buffer_(new char[capacity_]) {}

  void Put(std::string_view bytes) {
    while (!bytes.empty()) {
      const size_t n = std::min(bytes.size(), capacity_ - used_);
      std::memcpy(buffer_.get() + used_, bytes.data(), n);
      used_ += n;
      bytes.remove_prefix(n);
      if (used_ == capacity_) Flush();
    }
  }

  void Flush() {
    const char* p = buffer_.get();
    size_t left = used_;
    while (left > 0) {
      const int injected = BeforeStep(options_, FileStep::kWrite);
      const ssize_t n = injected != 0 ? (errno = injected, -1) : ::write(fd_, p, left);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) Fail(Reason(errno));
      if (n == 0) Fail("nothing could be written");
      p += n;
      left -= static_cast<size_t>(n);
      written_ += static_cast<std::uint64_t>(n);
    }
    used_ = 0;
  }

  std::uint64_t written() const { return written_; }

  [[noreturn]] void Fail(const std::string& problem) const {
    throw StoreError(StoreError::Kind::kWriteFailed, file_, written_, problem);
  }

 private:
  int fd_;
  const std::filesystem::path& file_;
  const RewriteOptions& options_;
  size_t capacity_;
  std::unique_ptr<char[]> buffer_;
  size_t used_ = 0;
  std::uint64_t written_ = 0;
};

// The working copy's descriptor; an unfinished copy is removed, whatever ends the rewrite.
class WorkingCopy {
 public:
  explicit WorkingCopy(std::filesystem::path file) : file_(std::move(file)) {
    // Made afresh rather than truncated: whatever a crash or anything else left under this name
    // (a link, a file of another owner) is never written through.
    if (::unlink(file_.c_str()) != 0 && errno != ENOENT) {
      throw StoreError(StoreError::Kind::kCannotWrite, file_, std::nullopt, Reason(errno));
    }
    do {
      fd_ = ::open(file_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    } while (fd_ < 0 && errno == EINTR);
    if (fd_ < 0) throw StoreError(StoreError::Kind::kCannotWrite, file_, std::nullopt, Reason(errno));
  }
  ~WorkingCopy() {
    Close();
    if (!consumed_) ::unlink(file_.c_str());
  }
  WorkingCopy(const WorkingCopy&) = delete;
  WorkingCopy& operator=(const WorkingCopy&) = delete;

  int fd() const { return fd_; }
  const std::filesystem::path& file() const { return file_; }
  // Closes the descriptor; an error here may be a write that never reached the disk.
  int Close() {
    if (fd_ < 0) return 0;
    const int result = ::close(fd_);
    fd_ = -1;
    return result;
  }
  void Consumed() { consumed_ = true; }

 private:
  std::filesystem::path file_;
  int fd_ = -1;
  bool consumed_ = false;
};

// The three lengths of a header, as stored.
std::array<std::int32_t, 3> Lengths(const EntryHeaderBytes& header) {
  return {GetInt32(header.data() + kEntryTitleLengthAt), GetInt32(header.data() + kEntryDateLengthAt),
          GetInt32(header.data() + kEntryDescriptionLengthAt)};
}

void CheckDatabaseWritable(const std::filesystem::path& db) {
  struct stat st;
  if (::stat(db.c_str(), &st) != 0) {
    throw StoreError(StoreError::Kind::kCannotOpen, db, std::nullopt, Reason(errno));
  }
  // A file without any write permission is one the user protected; the rename would replace
  // it all the same, so it is refused here (as it is for any user, the superuser included).
  if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
    throw StoreError(StoreError::Kind::kCannotWrite, db, std::nullopt, "the file is read-only");
  }
  if (::access(db.c_str(), W_OK) != 0) {
    throw StoreError(StoreError::Kind::kCannotWrite, db, std::nullopt, Reason(errno));
  }
}

// Makes the rename last across a power cut. Some file systems cannot flush a folder; the
// database has been replaced by then, so this is done as well as the system allows.
void SyncFolder(const std::filesystem::path& folder, const RewriteOptions& options) {
  if (BeforeStep(options, FileStep::kSyncFolder) != 0) return;
  const std::filesystem::path dir = folder.empty() ? std::filesystem::path(".") : folder;
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// Why a picture file was not deleted; passed through StoreRewrite to RemovePicture.
struct FileNotDeleted {
  std::string problem;
};

// Deletes a picture file; an exception when it stays. A file already gone counts as deleted.
void DeletePictureFile(const std::string& utf8_path, const RewriteOptions& options) {
  const std::filesystem::path file(utf8_path);
  struct stat st;
  if (::lstat(file.c_str(), &st) != 0) {
    if (errno == ENOENT) return;
    throw FileNotDeleted{Reason(errno)};
  }
  // As on the system the program comes from, a write-protected file is not deleted.
  if (S_ISREG(st.st_mode) && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
    throw FileNotDeleted{"the file is write-protected"};
  }
  const int injected = BeforeStep(options, FileStep::kDeleteFile);
  if (injected != 0) throw FileNotDeleted{Reason(injected)};
  if (::unlink(file.c_str()) != 0 && errno != ENOENT) throw FileNotDeleted{Reason(errno)};
}

std::string StoredFileName(const EntryHeaderBytes& header) {
  return Cp1251ToUtf8(CutAtZero(std::string_view(header.data() + kEntryFileNameAt, kText255Size)));
}

}  // namespace

bool StoreRewrite(const std::filesystem::path& program_folder, const RewriteSteps& steps,
                  const RewriteOptions& options) {
  const std::filesystem::path db = program_folder / kDatabaseFileName;
  StoreScanner scanner(db);
  CheckDatabaseWritable(db);
  struct stat db_stat;
  if (::stat(db.c_str(), &db_stat) != 0) {
    throw StoreError(StoreError::Kind::kCannotOpen, db, std::nullopt, Reason(errno));
  }

  auto new_key = [&](std::int32_t index, std::int32_t key) -> std::optional<std::int32_t> {
    return steps.record_key ? steps.record_key(index, key) : std::optional<std::int32_t>(key);
  };
  const std::int32_t count = scanner.AlbumCount();
  std::int32_t new_count = 0;
  for (std::int32_t i = 0; i < count; ++i) {
    if (new_key(i, scanner.ReadAlbumKey(i))) ++new_count;
  }

  WorkingCopy copy(program_folder / kWorkingCopyFileName);
  CopyWriter writer(copy.fd(), copy.file(), options);
  char count_bytes[kAlbumCountSize];
  PutInt32(new_count, count_bytes);
  writer.Put(std::string_view(count_bytes, sizeof count_bytes));

  std::array<char, kAlbumRecordSize> record;
  for (std::int32_t i = 0; i < count; ++i) {
    const std::string_view stored = scanner.RawAlbumRecord(i);
    const std::optional<std::int32_t> key = new_key(i, GetInt32(stored.data() + kRecordKeyAt));
    if (!key) continue;
    std::memcpy(record.data(), stored.data(), kAlbumRecordSize);
    PutInt32(*key, record.data() + kRecordKeyAt);
    writer.Put(std::string_view(record.data(), record.size()));
  }

  EntryHeaderBytes header;
  std::string texts;
  while (scanner.NextEntry()) {
    const EntryHeader& stored = scanner.header();
    header = stored.bytes;
    texts.clear();
    const EntryFate fate = steps.entry ? steps.entry(stored, header, texts) : EntryFate::kKeep;
    switch (fate) {
      case EntryFate::kDrop:
        scanner.SkipTexts();
        break;
      case EntryFate::kKeep:
        if (Lengths(header) != Lengths(stored.bytes)) {
          throw std::logic_error("an entry kept with its stored texts must keep their lengths");
        }
        writer.Put(std::string_view(header.data(), header.size()));
        writer.Put(scanner.RawTextBytes());
        break;
      case EntryFate::kReplaceTexts: {
        std::uint64_t total = 0;
        for (std::int32_t length : Lengths(header)) {
          if (length < 0 || length > kMaxTextLength) throw std::logic_error("a text length outside 0..255");
          total += static_cast<std::uint64_t>(length);
        }
        if (total != texts.size()) throw std::logic_error("the header's lengths do not match the texts");
        writer.Put(std::string_view(header.data(), header.size()));
        writer.Put(texts);
        scanner.SkipTexts();
        break;
      }
    }
  }
  writer.Flush();

  // The copy takes the database's permissions (and owner, where that is allowed), since it
  // becomes the database.
  ::fchmod(copy.fd(), db_stat.st_mode & 07777);
  if (::fchown(copy.fd(), db_stat.st_uid, db_stat.st_gid) != 0) {
    // Only the superuser may give a file away; a copy owned by the user is as good.
  }
  const int sync_injected = BeforeStep(options, FileStep::kSync);
  if (sync_injected != 0 || ::fsync(copy.fd()) != 0) {
    writer.Fail(Reason(sync_injected != 0 ? sync_injected : errno));
  }
  // Every byte was counted as it went out; the file must hold exactly those.
  struct stat copy_stat;
  if (::fstat(copy.fd(), &copy_stat) != 0) writer.Fail(Reason(errno));
  if (static_cast<std::uint64_t>(copy_stat.st_size) != writer.written()) {
    writer.Fail("the file holds " + std::to_string(copy_stat.st_size) + " bytes instead of " +
                std::to_string(writer.written()));
  }
  if (copy.Close() != 0) writer.Fail(Reason(errno));

  if (steps.before_replace && !steps.before_replace()) return false;

  const int replace_injected = BeforeStep(options, FileStep::kReplace);
  if (replace_injected != 0 || ::rename(copy.file().c_str(), db.c_str()) != 0) {
    throw StoreError(StoreError::Kind::kReplaceFailed, db, std::nullopt,
                     Reason(replace_injected != 0 ? replace_injected : errno));
  }
  copy.Consumed();
  SyncFolder(program_folder, options);
  return true;
}

SaveCaptionsResult SaveCaptions(const std::filesystem::path& program_folder, std::int32_t key,
                                std::int32_t number, const Captions& captions, bool file_name_desc,
                                const RewriteOptions& options) {
  // All three texts are checked before any file is touched. The whole description edit must
  // be storable, since its full length is what the entry records.
  const std::string title = EncodeStoredText(captions.Title);
  const std::string date = EncodeStoredText(captions.Date);
  const std::string description = EncodeStoredText(captions.Description);
  // No picture has a number below 1; FindPicture would find nothing either.
  if (key < 1 || number < 1) return {SaveCaptionsStatus::kNoEntry, {}};

  bool found = false;
  RewriteSteps steps;
  steps.entry = [&](const EntryHeader& stored, EntryHeaderBytes& header, std::string& texts) {
    // Only the entry FindPicture finds: a later one with the same key and number is another
    // picture's leftover that the album never shows.
    if (found || stored.AlbumKey != key || stored.PictureNumber != number) return EntryFate::kKeep;
    found = true;
    PutInt32(static_cast<std::int32_t>(title.size()), header.data() + kEntryTitleLengthAt);
    PutInt32(static_cast<std::int32_t>(date.size()), header.data() + kEntryDateLengthAt);
    PutInt32(static_cast<std::int32_t>(description.size()), header.data() + kEntryDescriptionLengthAt);
    std::string_view kept = description;
    if (file_name_desc) {
      // The edit shows the name without its last four characters and a blank before the text:
      // L - 3 characters. Windows-1251 has one byte per character, so characters are bytes here.
      const std::string name =
          NameOf(CutAtZero(std::string_view(header.data() + kEntryFileNameAt, kText255Size)));
      const size_t drop = name.size() > 3 ? name.size() - 3 : 0;
      kept = kept.substr(std::min(drop, kept.size()));
    }
    // The description keeps the length of the whole edit; what was cut off becomes zero bytes.
    Text255 area;
    WriteText255(kept, area);
    texts = title;
    texts += date;
    texts.append(area.data(), description.size());
    return EntryFate::kReplaceTexts;
  };
  steps.before_replace = [&] { return found; };
  try {
    if (!StoreRewrite(program_folder, steps, options)) return {SaveCaptionsStatus::kNoEntry, {}};
  } catch (const StoreError& e) {
    if (e.kind() != StoreError::Kind::kWriteFailed) throw;
    return {SaveCaptionsStatus::kWriteFailed, e.what()};
  }
  return {SaveCaptionsStatus::kSaved, {}};
}

DeleteAlbumStatus DeleteAlbum(const std::filesystem::path& program_folder, std::int32_t key,
                              const RewriteOptions& options) {
  if (key < 1) return DeleteAlbumStatus::kNoAlbum;
  {
    // The album must be there: the count written first depends on it.
    StoreScanner scanner(program_folder / kDatabaseFileName);
    const std::int32_t count = scanner.AlbumCount();
    bool present = false;
    for (std::int32_t i = 0; i < count && !present; ++i) present = scanner.ReadAlbumKey(i) == key;
    if (!present) return DeleteAlbumStatus::kNoAlbum;
  }
  RewriteSteps steps;
  steps.record_key = [key](std::int32_t, std::int32_t stored) -> std::optional<std::int32_t> {
    if (stored == key) return std::nullopt;
    return stored > key ? stored - 1 : stored;
  };
  steps.entry = [key](const EntryHeader& stored, EntryHeaderBytes& header, std::string&) {
    if (stored.AlbumKey == key) return EntryFate::kDrop;
    if (stored.AlbumKey > key) PutInt32(stored.AlbumKey - 1, header.data() + kEntryKeyAt);
    return EntryFate::kKeep;
  };
  StoreRewrite(program_folder, steps, options);
  return DeleteAlbumStatus::kDeleted;
}

RemovePictureResult RemovePicture(const std::filesystem::path& program_folder, std::int32_t key,
                                  std::int32_t number, bool delete_file, const RewriteOptions& options) {
  if (key < 1 || number < 1) return {RemovePictureStatus::kNoEntry, {}, {}};
  std::optional<std::string> file;  // of the entry the album shows: the first one
  RewriteSteps steps;
  steps.entry = [&](const EntryHeader& stored, EntryHeaderBytes& header, std::string&) {
    if (stored.AlbumKey != key) return EntryFate::kKeep;
    // Every entry under this number goes: a later one is a hidden leftover that would
    // otherwise come to light in place of the picture after it.
    if (stored.PictureNumber == number) {
      if (!file) file = StoredFileName(header);
      return EntryFate::kDrop;
    }
    if (stored.PictureNumber > number) PutInt32(stored.PictureNumber - 1, header.data() + kEntryNumberAt);
    return EntryFate::kKeep;
  };
  steps.before_replace = [&] {
    if (!file) return false;
    if (delete_file) DeletePictureFile(*file, options);
    return true;
  };
  try {
    if (!StoreRewrite(program_folder, steps, options)) return {RemovePictureStatus::kNoEntry, {}, {}};
  } catch (const FileNotDeleted& e) {
    return {RemovePictureStatus::kFileNotDeleted, file.value_or(std::string()), e.problem};
  }
  return {RemovePictureStatus::kRemoved, delete_file ? *file : std::string(), {}};
}

}  // namespace kadrion
