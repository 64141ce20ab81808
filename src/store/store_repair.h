#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "common/atomic_replace.h"

namespace kadrion {

// What an interrupted append leaves at the end of the database, and what a repair keeps of it.
struct RepairPlan {
  std::uint64_t keep = 0;    // the bytes kept: everything before the damage
  std::uint64_t size = 0;    // the file's size
  std::int32_t entries = 0;  // whole entries kept
  std::int32_t dropped = 0;  // entries of key 0 dropped (their bytes never arrived)
  std::string damage;        // what was found at `keep`, in Russian; empty when nothing
  bool NeedsRepair() const { return keep < size; }
};

// Looks at the database `db` for the damage an interrupted append leaves: a file that ends inside
// an entry, or entries of key 0 (the size of an append arrived but not its bytes; no album has
// the key 0). None when the damage is elsewhere (in the album count or the records), which no
// repair can mend without guessing. Throws StoreError when the file cannot be read at all.
std::optional<RepairPlan> PlanRepair(const std::filesystem::path& db);

// Repairs the database as `plan` says: everything before the damage is written through the
// working copy "Photos.da$" and replaces the database (AtomicReplace); what was dropped is gone.
// Throws StoreError when it cannot.
void RepairDatabase(const std::filesystem::path& db, const RepairPlan& plan,
                    const ReplaceOptions& options = {});

}  // namespace kadrion
