/*
 * Finds and cuts off the tail that an interrupted append leaves in the database. PlanRepair walks
 * the entries, moving keep to the end of each whole entry, and stops at the first entry with key 0
 * or at damage the scanner reports. RepairDatabase copies exactly keep bytes into an AtomicReplace
 * working copy. It first checks that the file's size still equals the size the plan was made from.
 */
#include "store/store_repair.h"

#include <unistd.h>

#include <cerrno>
#include <vector>

#include "common/file_handle.h"
#include "common/program_file_names.h"
#include "common/system_error_text.h"
#include "store/records.h"
#include "store/store_error.h"
#include "store/store_scanner.h"

namespace kadrion {

std::optional<RepairPlan> PlanRepair(const std::filesystem::path& db) {
  StoreScanner scanner(db);
  RepairPlan plan;
  plan.size = scanner.size();
  try {
    plan.keep = scanner.EntriesOffset();
  } catch (const StoreError& error) {
    // Damage before the entries, in the count or the records, gives no plan at all.
    if (error.kind() == StoreError::Kind::kDamaged) return std::nullopt;
    throw;
  }
  try {
    while (scanner.NextEntry()) {
      const EntryHeader& header = scanner.header();
      if (header.AlbumKey == 0) {
        // From here on the append's bytes never arrived: every later entry is one of it.
        while (true) {
          // Counts the key-0 entry and every one after it, skipping their texts to reach the next
          // header.
          ++plan.dropped;
          scanner.SkipTexts();
          if (!scanner.NextEntry()) break;
        }
        plan.damage = "записи с ключом 0 с байта " + std::to_string(plan.keep);
        return plan;
      }
      // keep ends just past this entry's header and its three texts, so a later failure cuts here.
      plan.keep = header.offset + kEntryHeaderSize + scanner.RawTextBytes().size();
      ++plan.entries;
    }
  } catch (const StoreError& error) {
    // Only damage becomes part of the plan; a failure to read is passed on.
    if (error.kind() != StoreError::Kind::kDamaged) throw;
    plan.damage = error.problem();
  }
  return plan;
}

void RepairDatabase(const std::filesystem::path& db, const RepairPlan& plan, const ReplaceOptions& options) {
  const OpenedFile in = OpenRegularForReading(db);
  if (!in) throw StoreError(StoreError::Kind::kCannotOpen, db, std::nullopt, SystemErrorText(in.error));
  // A size differing from the planned one means keep may no longer mark the damage.
  if (static_cast<std::uint64_t>(in.info.st_size) != plan.size)
    throw StoreError(StoreError::Kind::kReadFailed, db, std::nullopt, "файл изменился, пока его читали");
  try {
    AtomicReplace copy(db, kWorkingCopyFileName, options);
    std::vector<char> buffer(std::size_t{1} << 20);
    std::uint64_t left = plan.keep;
    while (left > 0) {
      // Each read takes at most 1 MiB at offset keep minus left; a keep of 3 MiB takes three
      // reads.
      const ssize_t got = ::pread(in.file.get(), buffer.data(), std::min<std::uint64_t>(left, buffer.size()),
                                  static_cast<off_t>(plan.keep - left));
      if (got < 0 && errno == EINTR) continue;
      // A read of zero bytes before keep means the file got shorter, reported as EIO.
      if (got <= 0)
        throw StoreError(StoreError::Kind::kReadFailed, db, plan.keep - left,
                         SystemErrorText(got < 0 ? errno : EIO));
      copy.Write(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
      left -= static_cast<std::uint64_t>(got);
    }
    copy.Replace();
  } catch (const ReplaceError& error) {
    throw StoreErrorOf(error);
  }
}

}  // namespace kadrion
