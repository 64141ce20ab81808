#include "platform/desktop_trash.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStorageInfo>
#include <filesystem>

#include "common/atomic_replace.h"
#include "common/file_handle.h"
#include "common/system_error_text.h"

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
  if (!file.moveToTrash()) return file.errorString();
  // Qt writes the trash's note of where the file came from without flushing it, and flushes no
  // folder: the note, the file's new name and its old folder are flushed here, so that a file told
  // to be in the Trash is there, with its note, after a power cut.
  const QFileInfo moved(file.fileName());
  const std::filesystem::path files(QFile::encodeName(moved.absolutePath()).toStdString());
  const std::filesystem::path info = files.parent_path() / "info";
  const OpenedFile note = OpenRegularForReading(
      info / QFile::encodeName(moved.fileName() + ".trashinfo").toStdString(), Links::kRefuse);
  int error = note ? 0 : note.error;
  if (error == 0 && ::fsync(note.file.get()) != 0) error = errno;
  // The trash and its folders may have been made just now.
  const std::filesystem::path trash = files.parent_path();
  for (const std::filesystem::path& folder :
       {info, files, trash, trash.parent_path(),
        std::filesystem::path(QFile::encodeName(QFileInfo(path).absolutePath()).toStdString())}) {
    if (error == 0) error = SyncFolder(folder);
  }
  if (error == 0) return std::nullopt;
  return QStringLiteral("файл перемещён в корзину «%1», но это не сохранено на диске: %2")
      .arg(moved.absolutePath(), QString::fromStdString(SystemErrorText(error)));
}

}  // namespace kadrion
