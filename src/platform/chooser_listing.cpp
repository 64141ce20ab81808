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
#include <utility>
#include <vector>

#include "common/file_handle.h"
#include "common/system_error_text.h"
#include "store/folder_listing.h"

namespace kadrion {
namespace {

QString ErrorText(int error) { return QString::fromStdString(SystemErrorText(error)); }

ChooserEntry Named(const std::string& bytes) {
  QStringDecoder utf8(QStringDecoder::Utf8);
  ChooserEntry entry;
  entry.name = utf8(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
  entry.garbled = utf8.hasError();
  return entry;
}

// The listing of `folder`; its files only when `patterns` is given (every file when it is empty). A
// file left out is dropped as its entry is read, never kept, sorted or handed on.
ChooserListing List(const QString& folder, const QStringList* patterns) {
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
  // Each entry with its name's bytes, for the order.
  using Found = std::pair<std::string, ChooserEntry>;
  std::vector<Found> folders;
  std::vector<Found> files;
  for (;;) {
    errno = 0;
    const dirent* item = ::readdir(dir);
    if (!item) {
      if (errno != 0) listing.error = ErrorText(errno);
      break;
    }
    std::string name(item->d_name);
    if (name.starts_with('.')) continue;  // hidden, and "." and ".."
    ChooserEntry entry = Named(name);
    const bool wanted = patterns && (patterns->isEmpty() || QDir::match(*patterns, entry.name));
    unsigned char type = item->d_type;
    if (type == DT_REG && !wanted) continue;  // the usual case: left before anything else is done
    if (type == DT_LNK || type == DT_UNKNOWN) {
      // A link is offered as what it leads to; one that leads nowhere is not offered.
      struct stat facts {};
      if (::fstatat(::dirfd(dir), name.c_str(), &facts, 0) != 0) continue;
      type = S_ISDIR(facts.st_mode) ? DT_DIR : (S_ISREG(facts.st_mode) ? DT_REG : DT_UNKNOWN);
    }
    entry.folder = type == DT_DIR;
    if (!entry.folder && !(type == DT_REG && wanted)) continue;
    (entry.folder ? folders : files).emplace_back(std::move(name), std::move(entry));
  }
  ::closedir(dir);
  const auto by_name = [](const Found& a, const Found& b) { return FileNameLess(a.first, b.first); };
  for (std::vector<Found>* group : {&folders, &files}) {
    std::sort(group->begin(), group->end(), by_name);
    for (Found& found : *group) listing.entries.append(std::move(found.second));
  }
  return listing;
}

}  // namespace

ChooserListing ListChooserFolder(const QString& folder, const QStringList& patterns) {
  return List(folder, &patterns);
}

ChooserListing ListChooserFolders(const QString& folder) { return List(folder, nullptr); }

PathCheck CheckChosenPath(const QString& path) {
  struct stat facts {};
  if (::stat(QFile::encodeName(path).constData(), &facts) != 0) return {PathKind::kMissing, ErrorText(errno)};
  if (S_ISDIR(facts.st_mode)) return {PathKind::kFolder, {}};
  if (S_ISREG(facts.st_mode)) return {PathKind::kFile, {}};
  return {PathKind::kOther, {}};
}

}  // namespace kadrion
