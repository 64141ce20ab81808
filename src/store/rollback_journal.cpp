#include "store/rollback_journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/atomic_replace.h"
#include "common/file_handle.h"
#include "common/program_file_names.h"
#include "common/small_file.h"
#include "common/system_error_text.h"
#include "store/records.h"

namespace kadrion {
namespace {

namespace fs = std::filesystem;

// "KADRIONJ", the place, the old size, the length of the old bytes; the old bytes; the checksum of
// everything before it.
constexpr char kMagic[] = "KADRIONJ";
constexpr std::size_t kMagicSize = 8;
constexpr std::size_t kHeaderSize = kMagicSize + 3 * 8;
constexpr std::size_t kChecksumSize = 8;
// The largest change made in place is a batch of appended entries, which the journal holds no
// bytes of; a field written over is at most a record. Anything larger is no journal of ours.
constexpr std::uint64_t kMaxOldBytes = 1 << 20;

void PutUint64(std::uint64_t value, std::string& out) {
  for (int i = 0; i < 8; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

std::uint64_t GetUint64(const char* bytes) {
  std::uint64_t value = 0;
  for (int i = 7; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[i]);
  return value;
}

// FNV-1a, 64 bits: enough to tell a journal torn by a power cut from a whole one.
std::uint64_t Checksum(std::string_view bytes) {
  std::uint64_t hash = 14695981039346656037ull;
  for (const char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ull;
  }
  return hash;
}

// Removes the journal and flushes its folder: 0, or the errno.
int RemoveJournal(const fs::path& journal) {
  if (::unlink(journal.c_str()) != 0 && errno != ENOENT) return errno;
  return SyncFolder(journal.parent_path());
}

}  // namespace

fs::path JournalOf(const fs::path& db) { return fs::path(db.string() + "-journal"); }

int BeginInPlaceChange(const fs::path& db, std::uint64_t at, std::uint64_t size, std::string_view old) {
  std::string bytes(kMagic, kMagicSize);
  PutUint64(at, bytes);
  PutUint64(size, bytes);
  PutUint64(old.size(), bytes);
  bytes += old;
  PutUint64(Checksum(bytes), bytes);
  const fs::path journal = JournalOf(db);
  if (::unlink(journal.c_str()) != 0 && errno != ENOENT) return errno;
  OpenedFile out = CreateNoFollow(AT_FDCWD, journal, 0600);
  if (!out) return out.error;
  int error = WriteAllAt(out.file.get(), 0, bytes);
  if (error == 0 && ::fsync(out.file.get()) != 0) error = errno;
  if (const int closed = out.file.Close(); error == 0) error = closed;
  if (error == 0) error = SyncFolder(journal.parent_path());
  if (error != 0) ::unlink(journal.c_str());
  return error;
}

int EndInPlaceChange(const fs::path& db) { return RemoveJournal(JournalOf(db)); }

RollbackResult RollBackJournal(const fs::path& program_folder) {
  return RollBackJournalOf(program_folder / kDatabaseFileName);
}

RollbackResult RollBackJournalOf(const fs::path& db) {
  const fs::path journal = JournalOf(db);
  RollbackResult result;
  const auto failed = [&](const fs::path& file, int error) {
    result.problem = file.string() + ": " + SystemErrorText(error);
    return result;
  };
  // A journal larger than any of ours is torn or not ours: it is removed like a torn one.
  SmallFile read = ReadSmallFile(journal, kHeaderSize + kMaxOldBytes + kChecksumSize, "", Links::kRefuse);
  if (!read && read.error == ENOENT) return result;
  if (!read && read.error != EFBIG) return failed(journal, read.error);
  const std::string& bytes = read.bytes;
  bool whole = bytes.size() >= kHeaderSize + kChecksumSize && bytes.compare(0, kMagicSize, kMagic) == 0;
  std::uint64_t old_length = 0;
  if (whole) {
    old_length = GetUint64(bytes.data() + kMagicSize + 16);
    whole = old_length <= kMaxOldBytes && bytes.size() == kHeaderSize + old_length + kChecksumSize &&
            GetUint64(bytes.data() + bytes.size() - kChecksumSize) ==
                Checksum(std::string_view(bytes).substr(0, bytes.size() - kChecksumSize));
  }
  if (whole) {
    const std::uint64_t at = GetUint64(bytes.data() + kMagicSize);
    const std::uint64_t old_size = GetUint64(bytes.data() + kMagicSize + 8);
    const OpenedFile out = OpenRegularForWriting(db, Links::kFollow);
    if (!out) return failed(db, out.error);
    int error = WriteAllAt(out.file.get(), at, std::string_view(bytes).substr(kHeaderSize, old_length));
    if (error == 0 && ::ftruncate(out.file.get(), static_cast<off_t>(old_size)) != 0) error = errno;
    if (error == 0 && ::fsync(out.file.get()) != 0) error = errno;
    if (error != 0) return failed(db, error);
  }
  if (const int error = RemoveJournal(journal)) return failed(journal, error);
  result.done = whole ? Rollback::kRolledBack : Rollback::kDiscarded;
  return result;
}

}  // namespace kadrion
