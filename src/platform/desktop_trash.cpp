#include "platform/desktop_trash.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStorageInfo>

namespace kadrion {
namespace {

// A folder of the trash: a real folder, not a link to one somewhere else.
bool IsRealFolder(const QString& path) {
  const QFileInfo info(path);
  return info.isDir() && !info.isSymLink();
}

// The file system of `path`, or of its nearest folder that exists (the trash may not be made yet).
QStorageInfo StorageOf(QString path) {
  while (!QFileInfo::exists(path) && path != QDir::rootPath()) path = QFileInfo(path).absolutePath();
  return QStorageInfo(path);
}

}  // namespace

bool HasTrash(const QString& path) {
  const QStorageInfo source = StorageOf(QFileInfo(path).absolutePath());
  if (!source.isValid()) return false;
  const QString home_trash =
      QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Trash");
  if (source != QStorageInfo(QDir::home())) {
    const QString top = source.rootPath();
    const QString uid = QString::number(::getuid());
    const QString shared = top + QStringLiteral("/.Trash");
    struct stat facts {};
    const bool sticky = ::lstat(QFile::encodeName(shared).constData(), &facts) == 0 &&
                        S_ISDIR(facts.st_mode) && (facts.st_mode & S_ISVTX) != 0;
    if (sticky &&
        (IsRealFolder(shared + '/' + uid) || ::access(QFile::encodeName(shared).constData(), W_OK) == 0))
      return true;
    if (IsRealFolder(top + QStringLiteral("/.Trash-") + uid)) return true;
    if (!QFileInfo::exists(top + QStringLiteral("/.Trash-") + uid) &&
        ::access(QFile::encodeName(top).constData(), W_OK) == 0)
      return true;
  }
  // The home trash takes a file it can be renamed into: one on its own file system.
  return StorageOf(home_trash) == source;
}

std::optional<QString> MoveToTrash(const QString& path) {
  // Qt falls back on the home trash, and where that cannot be made either it takes the current
  // folder for a trash and moves the file there: the home trash is made first, or nothing is moved.
  const QString home_trash =
      QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Trash");
  if (!IsRealFolder(home_trash)) {
    if (!QDir().mkpath(home_trash)) return QStringLiteral("корзину «%1» не удаётся создать").arg(home_trash);
    QFile::setPermissions(home_trash, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }
  QFile file(path);
  if (file.moveToTrash()) return std::nullopt;
  return file.errorString();
}

}  // namespace kadrion
