#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace kadrion {

// The rollback journal of the database's in-place changes. Before the database is changed where it
// stands (a field of a record or an entry written over, entries appended), the bytes it held there
// (for an append: its old size) go with their place and a checksum into "Photos.dat-journal" beside
// it, flushed with its folder; then the database is changed and flushed; then the journal is removed,
// and the removal flushed. A crash or a power cut at any moment leaves either no journal (the change
// is whole, or never began) or a journal: a whole one brings the database back to what it was, a
// torn one was never flushed, so the database was not yet touched.

// The journal of the database `db`: its name with "-journal" after it, in its folder.
std::filesystem::path JournalOf(const std::filesystem::path& db);

// Keeps the bytes `old` found at `at` of `db`, whose size is `size`, in the journal and flushes it:
// 0, or the errno of the failure (nothing of the database may be changed then).
int BeginInPlaceChange(const std::filesystem::path& db, std::uint64_t at, std::uint64_t size,
                       std::string_view old);
// The change is whole and flushed: the journal goes, and its removal is flushed. 0, or the errno.
int EndInPlaceChange(const std::filesystem::path& db);

enum class Rollback {
  kNone,        // there was no journal
  kRolledBack,  // the database was brought back to what it held before an interrupted change
  kDiscarded,   // a journal torn before it was flushed was removed; the database was not touched
};

struct RollbackResult {
  Rollback done = Rollback::kNone;
  std::string problem;  // the journal could not be read or applied: why, in Russian (it stays)
};

// What the program and kadrion-db do first: a journal left by an interrupted change of
// "Photos.dat" in `program_folder` is rolled back and removed.
RollbackResult RollBackJournal(const std::filesystem::path& program_folder);
// The same for the database `db` (a "Photos.dat" anywhere).
RollbackResult RollBackJournalOf(const std::filesystem::path& db);

}  // namespace kadrion
