#include "platform/removable_media.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace kadrion {
namespace {

// A small /sys/class/block: each entry a link into a device tree, partitions inside their disk.
class FakeBlockDevices {
 public:
  FakeBlockDevices() { QDir().mkpath(Class()); }

  QString Class() const { return dir_.filePath("class/block"); }

  void Disk(const QString& name, bool removable) {
    const QString folder = dir_.filePath("devices/" + name);
    QDir().mkpath(folder);
    Write(folder + "/removable", removable ? "1\n" : "0\n");
    QFile::link(folder, Class() + '/' + name);
  }
  void Partition(const QString& disk, const QString& name) {
    const QString folder = dir_.filePath("devices/" + disk + '/' + name);
    QDir().mkpath(folder);
    Write(folder + "/partition", "1\n");
    QFile::link(folder, Class() + '/' + name);
  }

 private:
  static void Write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  }
  QTemporaryDir dir_;
};

}  // namespace

class RemovableMediaTest : public QObject {
  Q_OBJECT

 private slots:
  void RemovableDevices_data() {
    QTest::addColumn<QString>("device");
    QTest::addColumn<bool>("removable");
    QTest::newRow("fixed disk's partition") << "/dev/sda1" << false;
    QTest::newRow("stick's partition") << "/dev/sdb1" << true;
    QTest::newRow("card without partitions") << "/dev/mmcblk0" << true;
    QTest::newRow("unknown device") << "/dev/sdz1" << false;
    QTest::newRow("no device file") << "tmpfs" << false;
  }
  void RemovableDevices() {
    QFETCH(QString, device);
    QFETCH(bool, removable);
    FakeBlockDevices sys;
    sys.Disk("sda", false);
    sys.Partition("sda", "sda1");
    sys.Disk("sdb", true);
    sys.Partition("sdb", "sdb1");
    sys.Disk("mmcblk0", true);
    QCOMPARE(IsRemovableDevice(device, sys.Class()), removable);
  }

  // The mount table as the kernel writes it: whole file systems only, paths unescaped, read-only
  // mounts marked.
  void MountTable() {
    const QByteArray table =
        "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
        "40 22 8:17 / /media/anna/MY\\040STICK rw,nosuid shared:9 - vfat /dev/sdb1 rw,fmask=0022\n"
        "41 22 11:0 / /media/anna/CDROM ro,nosuid shared:10 - iso9660 /dev/sr0 ro\n"
        "42 22 8:17 /DCIM /home/anna/photos rw - vfat /dev/sdb1 rw\n"
        "43 22 0:50 / /mnt/nas rw shared:11 - nfs4 nas:/photos rw,addr=10.0.0.2\n"
        "44 22 8:33 / /mnt/card rw - ext4 /dev/sdc1 ro\n"
        "garbage line\n";
    const std::vector<MountedVolume> volumes = ParseMountInfo(table);
    QCOMPARE(volumes.size(), size_t{5});
    QCOMPARE(volumes[0].device, QStringLiteral("/dev/sda1"));
    QCOMPARE(volumes[0].root, QStringLiteral("/"));
    QVERIFY(!volumes[0].read_only);
    QCOMPARE(volumes[1].root, QStringLiteral("/media/anna/MY STICK"));
    QVERIFY(volumes[2].read_only);
    QCOMPARE(volumes[3].device, QStringLiteral("nas:/photos"));
    QVERIFY(volumes[4].read_only);
  }

  // Only removable media the user may write to count: udisks2's word where it answers, the
  // kernel's flag where it does not. A place under /media is nothing by itself, and a network share
  // is never looked at.
  void RemovableWritableMedia_data() {
    QTest::addColumn<bool>("udisks_answers");
    QTest::addColumn<QStringList>("media");
    QTest::newRow("udisks2") << true << QStringList{"/media/anna/STICK", "/media/anna/CARD"};
    QTest::newRow("the kernel's flag") << false << QStringList{"/media/anna/STICK", "/mnt/reader"};
  }
  void RemovableWritableMedia() {
    QFETCH(bool, udisks_answers);
    QFETCH(QStringList, media);
    FakeBlockDevices sys;
    sys.Disk("sda", false);
    sys.Partition("sda", "sda1");
    sys.Partition("sda", "sda2");
    sys.Disk("sdb", true);
    sys.Partition("sdb", "sdb1");
    sys.Disk("sdc", false);  // a card reader the kernel calls fixed, whose card udisks2 calls removable
    sys.Partition("sdc", "sdc1");
    sys.Disk("sdd", true);  // a reader the kernel calls removable that udisks2 calls a system device
    sys.Partition("sdd", "sdd1");
    sys.Disk("sr0", true);
    const std::vector<MountedVolume> volumes{
        {"/dev/sda1", "/", false},
        {"/dev/sda2", "/media/anna/DATA", false},  // an internal partition the desktop mounted
        {"/dev/sdb1", "/media/anna/STICK", false},
        {"/dev/sdb1", "/media/anna/STICK again", false},
        {"/dev/sr0", "/media/anna/CDROM", true},
        {"/dev/sdc1", "/media/anna/CARD", false},
        {"/dev/sdd1", "/mnt/reader", false},
        {"nas:/photos", "/media/nas", false},
    };
    QStringList asked;
    const UDisksLookup udisks = [&](const QString& device) -> std::optional<UDisksFacts> {
      asked << device;
      if (!udisks_answers) return std::nullopt;
      UDisksFacts facts;
      facts.removable =
          device.startsWith("/dev/sdb") || device.startsWith("/dev/sdc") || device == "/dev/sr0";
      facts.system = device.startsWith("/dev/sda") || device.startsWith("/dev/sdd");
      return facts;
    };
    QStringList found;
    // A medium whose folder cannot be written to is no place for a copy: none of these exists yet.
    for (const QString& medium : RemovableMedia(volumes, udisks, sys.Class())) found << medium;
    QCOMPARE(found, QStringList());
    QVERIFY(!asked.contains("nas:/photos"));
    QVERIFY(!asked.contains("/dev/sr0"));

    QTemporaryDir roots;
    std::vector<MountedVolume> mounted = volumes;
    for (MountedVolume& volume : mounted) {
      volume.root = roots.filePath(volume.root.mid(1));
      QDir().mkpath(volume.root);
    }
    found.clear();
    for (const QString& medium : RemovableMedia(mounted, udisks, sys.Class())) found << medium;
    QStringList expected;
    for (const QString& medium : media) expected << roots.filePath(medium.mid(1));
    QCOMPARE(found, expected);
  }
};

}  // namespace kadrion

QTEST_MAIN(kadrion::RemovableMediaTest)
#include "removable_media_test.moc"
