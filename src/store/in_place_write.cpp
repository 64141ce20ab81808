#include "store/in_place_write.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "common/file_handle.h"
#include "common/system_error_text.h"
#include "store/rollback_journal.h"
#include "store/store_error.h"

namespace kadrion {

void WriteInPlace(const StoreScanner& scanner, std::uint64_t at, std::string_view old,
                  std::string_view updated, const ReplaceOptions& options) {
  const std::filesystem::path& db = scanner.file();
  auto fail = [&db](StoreError::Kind kind, std::optional<std::uint64_t> offset, const std::string& problem) {
    return StoreError(kind, db, offset, problem);
  };
  // Asked of the path before the open, which the superuser would be granted.
  struct stat st;
  if (::stat(db.c_str(), &st) != 0)
    throw fail(StoreError::Kind::kCannotWrite, std::nullopt, SystemErrorText(errno));
  if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
    throw fail(StoreError::Kind::kCannotWrite, std::nullopt, "файл защищён от записи");
  }
  const OpenedFile opened = OpenRegularForWriting(db);
  if (!opened) throw fail(StoreError::Kind::kCannotWrite, std::nullopt, SystemErrorText(opened.error));
  const int fd = opened.file.get();
  const auto size = static_cast<std::uint64_t>(opened.info.st_size);
  if (size != scanner.size()) {
    throw fail(StoreError::Kind::kReadFailed, std::nullopt, "файл изменился, пока его читали");
  }
  // The old bytes are kept in the journal first: a power cut in the middle of the write below is
  // rolled back at the next start.
  if (const int error = BeginInPlaceChange(db, at, size, old))
    throw fail(StoreError::Kind::kCannotWrite, std::nullopt, SystemErrorText(error));
  std::uint64_t written = 0;
  int error = BeforeStep(options, FileStep::kWrite);
  if (error == 0) error = WriteAllAt(fd, at, updated, &written);
  if (error == 0) error = BeforeStep(options, FileStep::kSync);
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  if (error != 0) {
    // Whatever part of the new bytes reached the file goes back to what was read there; a reader
    // must never meet half an entry at the end of the file.
    bool restored = WriteAllAt(fd, at, old) == 0;
    if (at + updated.size() > size) restored = ::ftruncate(fd, static_cast<off_t>(size)) == 0 && restored;
    // Restored and flushed, the journal has done its work; otherwise it stays for the next start.
    if (restored && ::fsync(fd) == 0) EndInPlaceChange(db);
    throw fail(StoreError::Kind::kWriteFailed, at + written, SystemErrorText(error));
  }
  // Until the journal's removal is on disk, a power cut would roll the change back.
  if (const int ended = EndInPlaceChange(db))
    throw fail(StoreError::Kind::kWriteFailed, std::nullopt, SystemErrorText(ended));
}

}  // namespace kadrion
