#include "platform/removable_media.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

namespace kadrion {
namespace {

bool FlagIsSet(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) && file.read(1) == "1";
}

bool MountedByDesktop(const QString& root) {
  return root.startsWith(QStringLiteral("/media/")) || root.startsWith(QStringLiteral("/run/media/"));
}

}  // namespace

bool IsRemovableDevice(const QString& device, const QString& sys_class_block) {
  if (!device.startsWith(QStringLiteral("/dev/"))) return false;
  const QString name = QFileInfo(device).fileName();
  if (name.isEmpty()) return false;
  // The entry is a link into the device tree; a partition's folder lies inside its disk's.
  const QString entry = QFileInfo(sys_class_block + '/' + name).canonicalFilePath();
  if (entry.isEmpty()) return false;
  if (QFileInfo::exists(entry + QStringLiteral("/partition")))
    return FlagIsSet(QFileInfo(entry).absolutePath() + QStringLiteral("/removable"));
  return FlagIsSet(entry + QStringLiteral("/removable"));
}

std::optional<QString> FirstRemovableMedium(const std::vector<MountedVolume>& volumes,
                                            const QString& sys_class_block) {
  for (const MountedVolume& volume : volumes) {
    if (IsRemovableDevice(volume.device, sys_class_block) || MountedByDesktop(volume.root))
      return volume.root;
  }
  return std::nullopt;
}

std::optional<QString> FindRemovableMedium() {
  std::vector<MountedVolume> volumes;
  for (const QStorageInfo& storage : QStorageInfo::mountedVolumes()) {
    if (!storage.isValid() || !storage.isReady()) continue;
    volumes.push_back({QString::fromLocal8Bit(storage.device()), storage.rootPath()});
  }
  return FirstRemovableMedium(volumes);
}

}  // namespace kadrion
