#include "platform/chooser_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "common/file_handle.h"
#include "common/system_error_text.h"
#include "store/folder_listing.h"

namespace kadrion {
namespace {

QString ErrorText(int error) { return QString::fromStdString(SystemErrorText(error)); }

ChooserEntry Named(const std::string& bytes, bool folder) {
  QStringDecoder utf8(QStringDecoder::Utf8);
  ChooserEntry entry;
  entry.name = utf8(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
  entry.folder = folder;
  entry.garbled = utf8.hasError();
  return entry;
}

}  // namespace

ChooserListing ListChooserFolder(const QString& folder, const QStringList& patterns) {
  ChooserListing listing;
  // O_DIRECTORY: a FIFO or a device put where the folder was is refused, never opened.
  OpenedFile opened = OpenFolder(AT_FDCWD, QFile::encodeName(folder).toStdString());
  if (!opened) {
    listing.error = ErrorText(opened.error);
    return listing;
  }
  DIR* dir = ::fdopendir(opened.file.get());
  if (!dir) {
    listing.error = ErrorText(errno);
    return listing;
  }
  opened.file.Release();  // the DIR owns it now
  // The names' bytes, for the order.
  std::vector<std::string> folders;
  std::vector<std::string> files;
  for (;;) {
    errno = 0;
    const dirent* item = ::readdir(dir);
    if (!item) {
      if (errno != 0) listing.error = ErrorText(errno);
      break;
    }
    std::string name(item->d_name);
    if (name.starts_with('.')) continue;  // hidden, and "." and ".."
    unsigned char type = item->d_type;
    if (type == DT_LNK || type == DT_UNKNOWN) {
      // A link is offered as what it leads to; one that leads nowhere is not offered.
      struct stat facts {};
      if (::fstatat(::dirfd(dir), name.c_str(), &facts, 0) != 0) continue;
      type = S_ISDIR(facts.st_mode) ? DT_DIR : (S_ISREG(facts.st_mode) ? DT_REG : DT_UNKNOWN);
    }
    if (type == DT_DIR) {
      folders.push_back(std::move(name));
    } else if (type == DT_REG) {
      files.push_back(std::move(name));
    }
  }
  ::closedir(dir);
  std::sort(folders.begin(), folders.end(), FileNameLess);
  std::sort(files.begin(), files.end(), FileNameLess);
  for (const std::string& bytes : folders) listing.entries.append(Named(bytes, true));
  for (const std::string& bytes : files) {
    ChooserEntry entry = Named(bytes, false);
    if (patterns.isEmpty() || QDir::match(patterns, entry.name)) listing.entries.append(std::move(entry));
  }
  return listing;
}

PathCheck CheckChosenPath(const QString& path) {
  struct stat facts {};
  if (::stat(QFile::encodeName(path).constData(), &facts) != 0) return {PathKind::kMissing, ErrorText(errno)};
  if (S_ISDIR(facts.st_mode)) return {PathKind::kFolder, {}};
  if (S_ISREG(facts.st_mode)) return {PathKind::kFile, {}};
  return {PathKind::kOther, {}};
}

}  // namespace kadrion
