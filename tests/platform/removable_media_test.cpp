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

  // The first removable volume in the mount table's order, or one the desktop mounted.
  void FirstMedium() {
    FakeBlockDevices sys;
    sys.Disk("sda", false);
    sys.Partition("sda", "sda1");
    sys.Disk("sdb", true);
    sys.Partition("sdb", "sdb1");
    sys.Disk("sdc", false);
    sys.Partition("sdc", "sdc1");
    const MountedVolume root{"/dev/sda1", "/"};
    const MountedVolume stick{"/dev/sdb1", "/mnt/stick"};
    const MountedVolume usb_disk{"/dev/sdc1", "/media/anna/PHOTOS"};
    QCOMPARE(FirstRemovableMedium({root, stick, usb_disk}, sys.Class()),
             std::optional<QString>("/mnt/stick"));
    QCOMPARE(FirstRemovableMedium({root, usb_disk, stick}, sys.Class()),
             std::optional<QString>("/media/anna/PHOTOS"));
    QCOMPARE(FirstRemovableMedium({root}, sys.Class()), std::nullopt);
  }
};

}  // namespace kadrion

QTEST_MAIN(kadrion::RemovableMediaTest)
#include "removable_media_test.moc"
