#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace kadrion {

// A file system mounted whole, as the mount table lists it.
struct MountedVolume {
  QString device;  // "/dev/sdb1"
  QString root;    // where it is mounted
  bool read_only = false;
};

// The file systems of the mount table `mountinfo` (the text of /proc/self/mountinfo), in its order;
// a folder mounted a second time elsewhere (a bind mount) is left out. Only the table is read:
// nothing is asked of the file systems themselves, so an unreachable network mount cannot hold it.
std::vector<MountedVolume> ParseMountInfo(const QByteArray& mountinfo);

// What udisks2 tells of a block device.
struct UDisksFacts {
  bool removable = false;  // its drive, or the drive's media, can be taken out
  bool system = true;      // a device of the system (HintSystem), never a stick or a card
  bool read_only = false;
};
using UDisksLookup = std::function<std::optional<UDisksFacts>(const QString& device)>;

// Asks udisks2 on the system bus about `device`, waiting half a second at most; none when it does
// not answer (no bus, no udisks2, a device it does not know).
std::optional<UDisksFacts> AskUDisks(const QString& device);

// Whether the block device `device` ("/dev/sdb1", "/dev/mmcblk0p1") is a removable medium, as the
// kernel tells under `sys_class_block` (normally /sys/class/block): its disk says so in its
// "removable" file. A partition is asked through the disk it belongs to.
bool IsRemovableDevice(const QString& device,
                       const QString& sys_class_block = QStringLiteral("/sys/class/block"));

// Where the removable media the user may write to are mounted, in the mount table's order: block
// devices that udisks2 calls removable and not the system's, or, where it does not answer, that the
// kernel calls removable; a medium mounted read-only (a CD) or not writable by the user is left out.
std::vector<QString> RemovableMedia(const std::vector<MountedVolume>& volumes, const UDisksLookup& udisks,
                                    const QString& sys_class_block = QStringLiteral("/sys/class/block"));

// The removable media mounted now. Reads the mount table and asks udisks2 and the kernel: call it
// off the interface thread.
std::vector<QString> FindRemovableMedia();

}  // namespace kadrion
