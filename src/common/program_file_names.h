#pragma once

// The names of the program's own files in its program folder, the one place they are spelt: the
// store, the options, the export and the session's ProgramFiles all take them from here.

namespace kadrion {

// The album database and its working copy.
inline constexpr char kDatabaseFileName[] = "Photos.dat";
inline constexpr char kWorkingCopyFileName[] = "Photos.da$";
// The old bytes of the database while it is changed in place, for a rollback after a crash.
inline constexpr char kJournalFileName[] = "Photos.dat-journal";
// The options.
inline constexpr char kOptionsFileName[] = "PhotoOptions.ini";
// The default cover of albums (a JPEG, whatever its name says).
inline constexpr char kDefaultCoverFileName[] = "Obl.dat";
// The lock the running copy holds on its program folder, and on the user's copies in the user's
// runtime folder.
inline constexpr char kLockFileName[] = "kadrion.lock";
// The socket in the user's runtime folder on which the running copy answers later starts.
inline constexpr char kSocketFileName[] = "kadrion.socket";

}  // namespace kadrion
