#pragma once

#include <cstdint>
#include <string_view>

#include "common/atomic_replace.h"
#include "store/store_scanner.h"

namespace kadrion {

// The one way the database is changed where it stands rather than replaced: puts `updated` at
// byte `at` of the file `scanner` read, over `old` (the bytes the scanner read there; empty
// where the file grows), and flushes it to disk before returning. The file is refused (StoreError
// kCannotWrite) when it is write-protected (as the rewrites refuse it, the superuser included),
// is no regular file, or has changed in size since the scanner opened it (kReadFailed). A write
// or flush that fails puts `old` back, cuts off what was appended, and throws kWriteFailed:
// afterwards the file holds exactly what it held before. A symbolic link is written through. The
// old bytes go into the rollback journal first (rollback_journal.h), so that a power cut in the
// middle leaves the file as it was once the next start has rolled it back.
// `options.before_step` is asked before the write (FileStep::kWrite) and the flush
// (FileStep::kSync); nothing else of `options` is used.
void WriteInPlace(const StoreScanner& scanner, std::uint64_t at, std::string_view old,
                  std::string_view updated, const ReplaceOptions& options = {});

}  // namespace kadrion
