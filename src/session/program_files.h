#pragma once

#include <QString>

#include "common/program_file_names.h"
#include "store/path_mapping.h"

namespace kadrion {

// The one place that knows the names and places of the program's own files. The program folder
// is decided once, when the program starts, and every window asks this object for its files.
class ProgramFiles {
 public:
  // `folder` without a trailing separator; the files the program ships are in `shipped_folder`
  // (the program folder itself when none is given, as in a portable folder).
  explicit ProgramFiles(QString folder, QString shipped_folder = {})
      : folder_(std::move(folder)),
        shipped_(shipped_folder.isEmpty() ? folder_ : std::move(shipped_folder)) {}

  const QString& Folder() const { return folder_; }
  // Where the files the program ships and only reads are: the fallback pictures and the
  // next-version page.
  const QString& ShippedFolder() const { return shipped_; }
  QString File(const QString& name) const { return folder_ + '/' + name; }

  QString Database() const { return File(QLatin1String(kDatabaseFileName)); }
  // The working copy a rewrite of the database is built in.
  QString DatabaseWorkingCopy() const { return File(QLatin1String(kWorkingCopyFileName)); }
  // The old bytes of the database while it is changed in place (rolled back at the next start
  // after a crash).
  QString DatabaseJournal() const { return File(QLatin1String(kJournalFileName)); }
  QString Options() const { return File(QLatin1String(kOptionsFileName)); }
  // The default cover of albums.
  QString DefaultCover() const { return File(QLatin1String(kDefaultCoverFileName)); }
  // The pictures shown for a file that cannot be decoded: "Cant Open.jpg" and "Cant Open.gif".
  QString CantOpen(bool gif) const {
    return shipped_ + (gif ? QStringLiteral("/Cant Open.gif") : QStringLiteral("/Cant Open.jpg"));
  }
  QString NextVersion() const { return shipped_ + QStringLiteral("/nextversion.htm"); }

  // How the database's stored paths are read here: an exported copy started from another folder
  // than the one it was made for reads the paths under that folder under its own. Every reader
  // of the store passes it on.
  const PathMapping& StoredPaths() const { return stored_paths_; }
  void SetStoredPaths(PathMapping paths) { stored_paths_ = std::move(paths); }

 private:
  QString folder_;
  QString shipped_;
  PathMapping stored_paths_;
};

}  // namespace kadrion
