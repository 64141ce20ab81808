#include "platform/removable_media.h"

#include <unistd.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QSet>

namespace kadrion {
namespace {

// Bounds each D-Bus property call. AskUDisks makes up to four calls for one device (HintSystem,
// ReadOnly, Drive, Removable), so a device can hold the caller for about two seconds.
constexpr int kUDisksWaitMs = 500;
constexpr qint64 kMaxMountInfoBytes = 4 * 1024 * 1024;

// A file that is missing or cannot be opened counts as not set. Only a first byte of '1' sets the
// flag.
bool FlagIsSet(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) && file.read(1) == "1";
}

// The mount table writes a space, tab, newline or backslash in a path as a backslash and three octal
// digits.
QString Unescape(const QByteArray& field) {
  QByteArray out;
  out.reserve(field.size());
  for (qsizetype i = 0; i < field.size(); ++i) {
    // The check needs three characters after the backslash. For example "\040" becomes code 32, a
    // space. A backslash followed by anything that is not a valid nonzero octal code is copied as
    // it stands.
    if (field[i] == '\\' && i + 3 < field.size()) {
      bool ok = false;
      const int code = field.mid(i + 1, 3).toInt(&ok, 8);
      if (ok && code > 0 && code < 256) {
        out += static_cast<char>(code);
        i += 3;
        continue;
      }
    }
    out += field[i];
  }
  return QFile::decodeName(out);
}

// Compares whole options only: "ro" matches "rw,ro" but not "errors=remount-ro".
bool HasOption(const QByteArray& options, const char* option) {
  return options.split(',').contains(QByteArray(option));
}

// udisks2 names a block device's object after the device, every character but a letter or digit
// written as "_" and two hexadecimal digits.
QString UDisksObject(const QString& device) {
  QString name;
  // For example "sda1" stays as it is, while "dm-0" becomes "dm_2d0" because '-' is 0x2d.
  for (const char c : QFileInfo(device).fileName().toUtf8()) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    name += plain ? QString(QLatin1Char(c))
                  : QStringLiteral("_%1").arg(static_cast<unsigned char>(c), 2, 16, QLatin1Char('0'));
  }
  return QStringLiteral("/org/freedesktop/UDisks2/block_devices/") + name;
}

std::optional<QVariant> UDisksProperty(const QString& object, const QString& interface, const QString& name) {
  QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.UDisks2"), object,
                                                     QStringLiteral("org.freedesktop.DBus.Properties"),
                                                     QStringLiteral("Get"));
  call << interface << name;
  // Blocks for at most kUDisksWaitMs. An error reply, a timeout or an empty reply all give
  // nullopt.
  const QDBusMessage reply = QDBusConnection::systemBus().call(call, QDBus::Block, kUDisksWaitMs);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return std::nullopt;
  // Properties.Get wraps the value in a D-Bus variant, which is unwrapped here.
  return reply.arguments().constFirst().value<QDBusVariant>().variant();
}

}  // namespace

std::vector<MountedVolume> ParseMountInfo(const QByteArray& mountinfo) {
  std::vector<MountedVolume> volumes;
  for (const QByteArray& line : mountinfo.split('\n')) {
    // id parent major:minor root mount-point options [optional fields] - type source super-options
    const QList<QByteArray> fields = line.split(' ');
    const qsizetype separator = fields.indexOf(QByteArray("-"));
    // Skips lines too short to hold the fields before "-" and the source after the type, including
    // the empty text after the last newline.
    if (separator < 6 || separator + 2 >= fields.size()) continue;
    if (fields[3] != "/") continue;  // a folder of a file system mounted again elsewhere
    MountedVolume volume;
    volume.root = Unescape(fields[4]);
    volume.device = Unescape(fields[separator + 2]);
    // The volume counts as read-only when "ro" is in either the mount's own options or the file
    // system's super options.
    volume.read_only = HasOption(fields[5], "ro") ||
                       (separator + 3 < fields.size() && HasOption(fields[separator + 3], "ro"));
    volumes.push_back(volume);
  }
  return volumes;
}

std::optional<UDisksFacts> AskUDisks(const QString& device) {
  if (!QDBusConnection::systemBus().isConnected()) return std::nullopt;
  const QString block = UDisksObject(device);
  const QString block_interface = QStringLiteral("org.freedesktop.UDisks2.Block");
  const std::optional<QVariant> system = UDisksProperty(block, block_interface, QStringLiteral("HintSystem"));
  // If HintSystem cannot be read, udisks2 is taken not to know the device, and the caller falls
  // back to sysfs.
  if (!system) return std::nullopt;
  UDisksFacts facts;
  facts.system = system->toBool();
  facts.read_only =
      UDisksProperty(block, block_interface, QStringLiteral("ReadOnly")).value_or(false).toBool();
  const std::optional<QVariant> drive = UDisksProperty(block, block_interface, QStringLiteral("Drive"));
  const QString drive_object = drive ? drive->value<QDBusObjectPath>().path() : QString();
  // A Drive of "/" means the block device has no drive, so removable keeps its default value.
  if (!drive_object.isEmpty() && drive_object != QStringLiteral("/")) {
    facts.removable = UDisksProperty(drive_object, QStringLiteral("org.freedesktop.UDisks2.Drive"),
                                     QStringLiteral("Removable"))
                          .value_or(false)
                          .toBool();
  }
  return facts;
}

bool IsRemovableDevice(const QString& device, const QString& sys_class_block) {
  if (!device.startsWith(QStringLiteral("/dev/"))) return false;
  const QString name = QFileInfo(device).fileName();
  if (name.isEmpty()) return false;
  // The entry is a link into the device tree; a partition's folder lies inside its disk's.
  const QString entry = QFileInfo(sys_class_block + '/' + name).canonicalFilePath();
  // An empty canonical path means sysfs has no entry for this name.
  if (entry.isEmpty()) return false;
  // For a partition the flag lives in the parent disk's folder. For example, for /dev/sdb1 it is
  // read from .../sdb/removable, not from .../sdb/sdb1/removable.
  if (QFileInfo::exists(entry + QStringLiteral("/partition")))
    return FlagIsSet(QFileInfo(entry).absolutePath() + QStringLiteral("/removable"));
  return FlagIsSet(entry + QStringLiteral("/removable"));
}

std::vector<QString> RemovableMedia(const std::vector<MountedVolume>& volumes, const UDisksLookup& udisks,
                                    const QString& sys_class_block) {
  std::vector<QString> media;
  QSet<QString> devices;
  for (const MountedVolume& volume : volumes) {
    // Network shares, memory file systems and the like are no block device, and are never touched.
    if (!volume.device.startsWith(QStringLiteral("/dev/")) || volume.read_only) continue;
    // Only the first accepted root of each device is listed.
    if (devices.contains(volume.device)) continue;
    const std::optional<UDisksFacts> facts = udisks ? udisks(volume.device) : std::nullopt;
    const bool removable = facts ? facts->removable && !facts->system && !facts->read_only
                                 : IsRemovableDevice(volume.device, sys_class_block);
    if (!removable || ::access(QFile::encodeName(volume.root).constData(), W_OK) != 0) continue;
    // The device is recorded only once a mount of it has passed. A later mount of the same device
    // with a writable root can still be taken.
    devices.insert(volume.device);
    media.push_back(volume.root);
  }
  return media;
}

std::vector<QString> FindRemovableMedia() {
  QFile table(QStringLiteral("/proc/self/mountinfo"));
  if (!table.open(QIODevice::ReadOnly)) return {};
  // The kernel's table tells no size: read until it ends, within a bound.
  QByteArray text;
  // Reads in 64 KiB chunks until the kernel gives an empty read or the text reaches
  // kMaxMountInfoBytes; anything past that bound is dropped.
  while (text.size() < kMaxMountInfoBytes) {
    const QByteArray chunk = table.read(64 * 1024);
    if (chunk.isEmpty()) break;
    text += chunk;
  }
  return RemovableMedia(ParseMountInfo(text), &AskUDisks);
}

}  // namespace kadrion
