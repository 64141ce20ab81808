#pragma once

#include <QString>

namespace kadrion {

// The one place that knows the names and places of the program's own files. The program folder
// is decided once, when the program starts, and every window asks this object for its files.
class ProgramFiles {
 public:
  // `folder` without a trailing separator.
  explicit ProgramFiles(QString folder) : folder_(std::move(folder)) {}

  const QString& Folder() const { return folder_; }
  QString File(const QString& name) const { return folder_ + '/' + name; }

  QString Database() const { return File(QStringLiteral("Photos.dat")); }
  // The working copy a rewrite of the database is built in.
  QString DatabaseWorkingCopy() const { return File(QStringLiteral("Photos.da$")); }
  QString Options() const { return File(QStringLiteral("PhotoOptions.ini")); }
  // The default cover of albums.
  QString DefaultCover() const { return File(QStringLiteral("Obl.dat")); }
  // The pictures shown for a file that cannot be decoded: "Cant Open.jpg" and "Cant Open.gif".
  QString CantOpen(bool gif) const {
    return File(gif ? QStringLiteral("Cant Open.gif") : QStringLiteral("Cant Open.jpg"));
  }
  QString NextVersion() const { return File(QStringLiteral("nextversion.htm")); }

 private:
  QString folder_;
};

}  // namespace kadrion
