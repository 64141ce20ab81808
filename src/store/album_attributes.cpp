#include "store/album_attributes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>

#include "common/system_error_text.h"
#include "store/records.h"
#include "store/store_error.h"
#include "store/store_scanner.h"
#include "store/text255.h"

namespace kadrion {
namespace {

namespace fs = std::filesystem;

size_t FieldOffset(AlbumField field) {
  switch (field) {
    case AlbumField::kAlbumName:
      return kRecordNameAt;
    case AlbumField::kCoverFile:
      return kRecordCoverAt;
    case AlbumField::kBackgroundFile:
      return kRecordBackgroundAt;
    case AlbumField::kMusicFile:
      break;
  }
  return kRecordMusicAt;
}

std::uint64_t RecordOffset(std::int32_t key) {
  return kAlbumCountSize + kAlbumRecordSize * static_cast<std::uint64_t>(key - 1);
}

// `bytes` with the Text255 field at `at` holding `text` (at most 255 bytes), zero-padded.
std::string WithField(std::string bytes, size_t at, std::string_view text) {
  Text255 field;
  WriteText255(text, field);
  bytes.replace(at, field.size(), field.data(), field.size());
  return bytes;
}

// The header of the first entry with this key and number, as FindPicture finds it; nothing for
// a key or number below 1. The scanner stands on that entry afterwards.
const EntryHeader* FindEntry(StoreScanner& scanner, std::int32_t key, std::int32_t number) {
  if (key < 1 || number < 1) return nullptr;
  while (scanner.NextEntry()) {
    const EntryHeader& header = scanner.header();
    if (header.AlbumKey == key && header.PictureNumber == number) return &header;
  }
  return nullptr;
}

// Writes all of `bytes` at `at`; 0 or the errno of the write that failed.
int WriteAt(int fd, std::uint64_t at, std::string_view bytes, const ReplaceOptions& options) {
  while (!bytes.empty()) {
    if (const int injected = BeforeStep(options, FileStep::kWrite)) return injected;
    const ssize_t put = ::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(at));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return put < 0 ? errno : EIO;
    bytes.remove_prefix(static_cast<size_t>(put));
    at += static_cast<std::uint64_t>(put);
  }
  return 0;
}

// Puts `updated` in the place of `old`, the bytes the scanner read at `at`, and flushes them.
void Overwrite(const StoreScanner& scanner, std::uint64_t at, std::string_view old, std::string_view updated,
               const ReplaceOptions& options) {
  const fs::path& db = scanner.file();
  auto fail = [&db](StoreError::Kind kind, std::optional<std::uint64_t> offset, const std::string& problem) {
    return StoreError(kind, db, offset, problem);
  };
  struct stat st;
  if (::stat(db.c_str(), &st) != 0)
    throw fail(StoreError::Kind::kCannotWrite, std::nullopt, SystemErrorText(errno));
  // Refused as every rewrite refuses it, the superuser included.
  if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
    throw fail(StoreError::Kind::kCannotWrite, std::nullopt, "файл защищён от записи");
  }
  int fd;
  do {
    fd = ::open(db.c_str(), O_WRONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) throw fail(StoreError::Kind::kCannotWrite, std::nullopt, SystemErrorText(errno));
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  if (::fstat(fd, &st) != 0) throw fail(StoreError::Kind::kCannotWrite, std::nullopt, SystemErrorText(errno));
  if (static_cast<std::uint64_t>(st.st_size) != scanner.size()) {
    throw fail(StoreError::Kind::kReadFailed, std::nullopt, "файл изменился, пока его читали");
  }
  int error = WriteAt(fd, at, updated, options);
  if (error == 0) error = BeforeStep(options, FileStep::kSync);
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  if (error != 0) {
    // Whatever part of the new bytes reached the file goes back to what was read there.
    if (WriteAt(fd, at, old, {}) == 0) ::fsync(fd);
    throw fail(StoreError::Kind::kWriteFailed, at, SystemErrorText(error));
  }
}

}  // namespace

AttributeStatus SetAlbumField(const fs::path& db, std::int32_t key, AlbumField field, std::string_view text,
                              const ReplaceOptions& options) {
  const std::string stored = EncodeStoredText(text);
  StoreScanner scanner(db);
  if (key < 1 || key > scanner.AlbumCount()) return AttributeStatus::kNoAlbum;
  const std::string old(scanner.RawAlbumRecord(key - 1));
  Overwrite(scanner, RecordOffset(key), old, WithField(old, FieldOffset(field), stored), options);
  return AttributeStatus::kWritten;
}

AttributeStatus SetAlbumFieldFromPicture(const fs::path& db, std::int32_t key, std::int32_t number,
                                         AlbumField field, const ReplaceOptions& options) {
  StoreScanner scanner(db);
  if (key < 1 || key > scanner.AlbumCount()) return AttributeStatus::kNoAlbum;
  const std::string old(scanner.RawAlbumRecord(key - 1));
  const EntryHeader* header = FindEntry(scanner, key, number);
  if (header == nullptr) return AttributeStatus::kNoPicture;
  const std::string_view file =
      CutAtZero(std::string_view(header->bytes.data() + kEntryFileNameAt, kText255Size));
  Overwrite(scanner, RecordOffset(key), old, WithField(old, FieldOffset(field), file), options);
  return AttributeStatus::kWritten;
}

AttributeStatus SetPictureSound(const fs::path& db, std::int32_t key, std::int32_t number,
                                std::string_view file, const ReplaceOptions& options) {
  const std::string stored = EncodeStoredText(file);
  StoreScanner scanner(db);
  scanner.AlbumCount();  // a damaged count is reported whatever the key and number
  const EntryHeader* header = FindEntry(scanner, key, number);
  if (header == nullptr) return AttributeStatus::kNoPicture;
  const std::string old(header->bytes.data(), header->bytes.size());
  Overwrite(scanner, header->offset, old, WithField(old, kEntrySoundFileAt, stored), options);
  return AttributeStatus::kWritten;
}

}  // namespace kadrion
