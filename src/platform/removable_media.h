#pragma once

#include <QString>
#include <optional>
#include <vector>

namespace kadrion {

// A mounted file system as the mount table lists it.
struct MountedVolume {
  QString device;  // "/dev/sdb1"
  QString root;    // where it is mounted
};

// Whether the block device `device` ("/dev/sdb1", "/dev/mmcblk0p1") is a removable medium, as the
// kernel tells under `sys_class_block` (normally /sys/class/block): its disk says so in its
// "removable" file. A partition is asked through the disk it belongs to.
bool IsRemovableDevice(const QString& device,
                       const QString& sys_class_block = QStringLiteral("/sys/class/block"));

// Where the first removable medium is mounted: the first volume whose device is removable, or
// that the desktop mounted for the user (under /media or /run/media, as USB sticks and cards are).
std::optional<QString> FirstRemovableMedium(
    const std::vector<MountedVolume>& volumes,
    const QString& sys_class_block = QStringLiteral("/sys/class/block"));

// The first removable medium mounted now.
std::optional<QString> FindRemovableMedium();

}  // namespace kadrion
