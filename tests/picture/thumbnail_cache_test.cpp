#include "picture/thumbnail_cache.h"

#include <sys/stat.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

using namespace kadrion;

namespace {

const QRgb kLeft = qRgb(220, 30, 30);
const QRgb kRight = qRgb(30, 40, 210);

// A picture whose left half and right half differ, so that a thumbnail of another picture shows.
QImage Halves(QSize size) {
  QImage image(size, QImage::Format_RGB32);
  QPainter painter(&image);
  painter.fillRect(0, 0, size.width() / 2, size.height(), QColor(kLeft));
  painter.fillRect(size.width() / 2, 0, size.width() - size.width() / 2, size.height(), QColor(kRight));
  return image;
}

bool Near(QRgb a, QRgb b) {
  return std::abs(qRed(a) - qRed(b)) <= 24 && std::abs(qGreen(a) - qGreen(b)) <= 24 &&
         std::abs(qBlue(a) - qBlue(b)) <= 24;
}

int Mode(const QString& path) {
  struct stat info {};
  if (::stat(QFile::encodeName(path).constData(), &info) != 0) return -1;
  return static_cast<int>(info.st_mode & 0777);
}

bool WriteBytes(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).path());
  QFile file(path);
  return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// A thumbnail as another program writes it: only the keys the standard requires.
bool WriteForeign(const QString& path, const QImage& image, const ThumbnailCache::Source& source) {
  QImage copy = image;
  copy.setText(QStringLiteral("Thumb::URI"), QString::fromUtf8(source.uri));
  copy.setText(QStringLiteral("Thumb::MTime"), QString::number(source.mtime));
  QDir().mkpath(QFileInfo(path).path());
  return copy.save(path, "png");
}

quint32 Crc32(QByteArrayView bytes) {
  quint32 crc = 0xFFFFFFFFu;
  for (const char byte : bytes) {
    crc ^= static_cast<uchar>(byte);
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

QByteArray BigEndian(quint32 value) {
  QByteArray bytes(4, '\0');
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>(value >> (24 - 8 * i));
  return bytes;
}

// A PNG chunk with its length and a correct CRC, so that libpng takes it in.
QByteArray Chunk(const char* type, const QByteArray& data) {
  const QByteArray typed = QByteArray(type) + data;
  return BigEndian(static_cast<quint32>(data.size())) + typed + BigEndian(Crc32(typed));
}

// `png` with `chunks` put in before its IEND.
QByteArray WithChunks(const QByteArray& png, const QByteArray& chunks) {
  return png.left(png.size() - 12) + chunks + png.right(12);
}

// `png` with `chunks` put in right after its IHDR, before everything else.
QByteArray WithLeadingChunks(const QByteArray& png, const QByteArray& chunks) {
  constexpr qsizetype kSignatureAndHeader = 8 + 25;
  return png.left(kSignatureAndHeader) + chunks + png.mid(kSignatureAndHeader);
}

// `png` with its text chunks moved after its pixels, as some programs write them.
QByteArray TextsAfterPixels(const QByteArray& png) {
  QByteArray kept = png.left(8);
  QByteArray texts;
  for (qsizetype at = 8; at + 12 <= png.size();) {
    const qsizetype length = qsizetype(qFromBigEndian<quint32>(png.constData() + at));
    const QByteArray chunk = png.mid(at, 12 + length);
    const QByteArray type = chunk.mid(4, 4);
    (type == "tEXt" || type == "zTXt" || type == "iTXt" ? texts : kept) += chunk;
    at += 12 + length;
  }
  return WithChunks(kept, texts);
}

// The first chunk of `type` in `png` with a byte of its data changed, its CRC still right.
QByteArray Spoiled(const QByteArray& png, const char* type) {
  QByteArray bytes = png;
  const qsizetype at = bytes.indexOf(type);
  const qsizetype length = qsizetype(qFromBigEndian<quint32>(bytes.constData() + at - 4));
  bytes[at + 4 + length / 2] = static_cast<char>(bytes[at + 4 + length / 2] ^ 0x5A);
  bytes.replace(at + 4 + length, 4, BigEndian(Crc32(QByteArrayView(bytes).sliced(at, 4 + length))));
  return bytes;
}

}  // namespace

class ThumbnailCacheTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;
  QString picture_;  // a picture file: only its name, time and size matter to the cache
  const QSize natural_{1600, 1200};
  const QSize cell_{115, 86};

  ThumbnailCache Cache(const QString& name) const { return ThumbnailCache(dir_.filePath(name)); }
  ThumbnailCache::Source Source() const { return *ThumbnailCache::SourceOf(picture_); }

 private slots:
  void initTestCase() {
    QVERIFY(dir_.isValid());
    picture_ = dir_.filePath(QStringLiteral("фото 1.jpg"));
    QVERIFY(WriteBytes(picture_, QByteArray(5000, 'x')));
  }

  void names_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("uri");
    QTest::addColumn<QString>("name");
    QTest::newRow("the standard's example")
        << "/home/jens/photos/me.png" << QByteArray("file:///home/jens/photos/me.png")
        << "c6ee772d9e49320e97ec29a7eb5b1697.png";
    QTest::newRow("spaces and Cyrillic letters")
        << QString::fromUtf8("/home/user/Мои фото/снимок 1.jpg")
        << QByteArray(
               "file:///home/user/%D0%9C%D0%BE%D0%B8%20%D1%84%D0%BE%D1%82%D0%BE/"
               "%D1%81%D0%BD%D0%B8%D0%BC%D0%BE%D0%BA%201.jpg")
        << "ede3d84605fe4e6421368e14dc8b7f9e.png";
    QTest::newRow("reserved characters")
        << "/tmp/a#b%c;d[e]?f&g=h+i,j~k'l(m)!n$o@p:q.jpg"
        << QByteArray("file:///tmp/a%23b%25c%3Bd%5Be%5D%3Ff&g=h+i,j~k'l(m)!n$o@p:q.jpg")
        << "c89248ecd81fa7d5d1be4fa1ecb72cf6.png";
    QTest::newRow("dots and slashes are not resolved away")
        << "/home/a/./b/../c.jpg" << QByteArray("file:///home/a/c.jpg") << "";
  }

  void names() {
    QFETCH(QString, path);
    QFETCH(QByteArray, uri);
    QFETCH(QString, name);
    QCOMPARE(ThumbnailCache::FileUri(path), uri);
    if (!name.isEmpty()) QCOMPARE(ThumbnailCache::CacheName(uri), name);
  }

  void flavors_data() {
    QTest::addColumn<QSize>("target");
    QTest::addColumn<int>("flavor");
    QTest::newRow("a cell") << QSize(115, 86) << 0;
    QTest::newRow("exactly 128") << QSize(96, 128) << 0;
    QTest::newRow("129") << QSize(129, 20) << 1;
    QTest::newRow("512") << QSize(512, 384) << 2;
    QTest::newRow("1000") << QSize(700, 1000) << 3;
    QTest::newRow("larger than any") << QSize(1900, 1000) << 3;
  }

  void flavors() {
    QFETCH(QSize, target);
    QFETCH(int, flavor);
    QCOMPARE(ThumbnailCache::FlavorFor(target), flavor);
    QCOMPARE(ThumbnailCache::ThumbnailSize(QSize(4000, 3000), 0), QSize(128, 96));
    QCOMPARE(ThumbnailCache::ThumbnailSize(QSize(3000, 4000), 1), QSize(192, 256));
    QCOMPARE(ThumbnailCache::ThumbnailSize(QSize(100, 50), 0), QSize(100, 50));
  }

  void storeThenFind() {
    const ThumbnailCache cache = Cache(QStringLiteral("hit/thumbnails"));
    const ThumbnailCache::Source source = Source();
    QVERIFY(cache.Find(source, cell_).isNull());
    QVERIFY(cache.Store(source, Halves(QSize(400, 300)), natural_, ThumbnailCache::FlavorFor(cell_)));

    const QString file = cache.PathOf(source.uri, 0);
    QVERIFY2(QFileInfo(file).path().endsWith(QStringLiteral("/thumbnails/normal")), qPrintable(file));
    QCOMPARE(Mode(file), 0600);
    QCOMPARE(Mode(QFileInfo(file).path()), 0700);
    QCOMPARE(Mode(cache.Folder()), 0700);
    // Nothing is left under a temporary name.
    QCOMPARE(QDir(QFileInfo(file).path()).entryList(QDir::Files | QDir::Hidden).size(), 1);

    QImage written(file, "png");
    QCOMPARE(written.size(), QSize(128, 96));
    QCOMPARE(written.text(QStringLiteral("Thumb::URI")).toUtf8(), source.uri);
    QCOMPARE(written.text(QStringLiteral("Thumb::MTime")), QString::number(source.mtime));
    QCOMPARE(written.text(QStringLiteral("Thumb::Size")), QStringLiteral("5000"));
    QCOMPARE(written.text(QStringLiteral("Thumb::Image::Width")), QStringLiteral("1600"));
    QCOMPARE(written.text(QStringLiteral("Thumb::Image::Height")), QStringLiteral("1200"));
    QVERIFY(!written.text(QStringLiteral("Software")).isEmpty());

    QSize named;
    const QImage found = cache.Find(source, cell_, &named);
    QCOMPARE(found.size(), QSize(128, 96));
    QCOMPARE(named, natural_);
    QVERIFY(Near(found.pixel(10, 48), kLeft));
    QVERIFY(Near(found.pixel(117, 48), kRight));
    // A larger cell needs a larger flavour, which is not there.
    QVERIFY(cache.Find(source, QSize(200, 150)).isNull());
  }

  // Another program's thumbnail (a file manager's "large" one) serves a cell that "normal" would.
  void foreignLargerFlavour() {
    const ThumbnailCache cache = Cache(QStringLiteral("foreign/thumbnails"));
    const ThumbnailCache::Source source = Source();
    QVERIFY(WriteForeign(cache.PathOf(source.uri, 1), Halves(QSize(256, 192)), source));
    const QImage found = cache.Find(source, cell_);
    QCOMPARE(found.size(), QSize(256, 192));
    QVERIFY(Near(found.pixel(5, 5), kLeft));
  }

  // A cell a little larger than the normal flavour is served by a normal thumbnail (a camera's preview
  // makes no larger one), unless a larger flavour covers it; a cell much larger is not.
  void smallerFlavourNearlyCovering_data() {
    QTest::addColumn<QSize>("cell");
    QTest::addColumn<bool>("large");  // a large thumbnail is there too
    QTest::addColumn<QSize>("found");
    QTest::newRow("a fifth larger") << QSize(160, 120) << false << QSize(128, 96);
    QTest::newRow("a third larger") << QSize(170, 128) << false << QSize(128, 96);
    QTest::newRow("more than a third larger") << QSize(176, 132) << false << QSize(0, 0);
    QTest::newRow("two flavours up") << QSize(300, 225) << false << QSize(0, 0);
    QTest::newRow("other proportions") << QSize(150, 150) << false << QSize(0, 0);
    QTest::newRow("the large one covers it") << QSize(160, 120) << true << QSize(256, 192);
  }
  void smallerFlavourNearlyCovering() {
    QFETCH(QSize, cell);
    QFETCH(bool, large);
    QFETCH(QSize, found);
    const ThumbnailCache cache =
        Cache(QStringLiteral("nearly-%1-%2-%3/thumbnails").arg(cell.width()).arg(cell.height()).arg(large));
    const ThumbnailCache::Source source = Source();
    QVERIFY(cache.Store(source, Halves(QSize(400, 300)), natural_, 0));
    if (large) QVERIFY(cache.Store(source, Halves(QSize(400, 300)), natural_, 1));
    QCOMPARE(cache.Find(source, cell).size(), found);
  }

  // Entries that are stale, damaged or of another picture are passed over, and a new one replaces them.
  void badEntries_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("older time") << "mtime";
    QTest::newRow("time with garbage") << "mtime text";
    QTest::newRow("other size") << "size";
    QTest::newRow("other URI") << "uri";
    QTest::newRow("no URI") << "no uri";
    QTest::newRow("truncated") << "truncated";
    QTest::newRow("garbage") << "garbage";
    QTest::newRow("empty") << "empty";
    QTest::newRow("larger than its flavour") << "too large";
    QTest::newRow("turned a quarter") << "turned";
    QTest::newRow("smaller than the cell") << "small";
    QTest::newRow("a folder") << "folder";
  }

  void badEntries() {
    QFETCH(QString, kind);
    const ThumbnailCache cache = Cache(QStringLiteral("bad-") + kind + QStringLiteral("/thumbnails"));
    const ThumbnailCache::Source source = Source();
    const QString entry = cache.PathOf(source.uri, 0);
    QImage image = Halves(QSize(128, 96));
    image.setText(QStringLiteral("Thumb::URI"), QString::fromUtf8(source.uri));
    image.setText(QStringLiteral("Thumb::MTime"), QString::number(source.mtime));
    image.setText(QStringLiteral("Thumb::Size"), QString::number(source.size));
    if (kind == "mtime") image.setText(QStringLiteral("Thumb::MTime"), QString::number(source.mtime - 60));
    if (kind == "mtime text") image.setText(QStringLiteral("Thumb::MTime"), QStringLiteral("12ab"));
    if (kind == "size") image.setText(QStringLiteral("Thumb::Size"), QString::number(source.size + 1));
    if (kind == "uri") image.setText(QStringLiteral("Thumb::URI"), QStringLiteral("file:///elsewhere.jpg"));
    if (kind == "no uri") image.setText(QStringLiteral("Thumb::URI"), QString());
    if (kind == "too large") image = image.scaled(300, 225);
    if (kind == "turned") image = image.scaled(96, 128);
    if (kind == "small") image = image.scaled(64, 48);
    for (const QString& key :
         {QStringLiteral("Thumb::URI"), QStringLiteral("Thumb::MTime"), QStringLiteral("Thumb::Size")}) {
      if (image.text(key).isEmpty()) image.setText(key, Halves(QSize(1, 1)).text(key));
    }
    QDir().mkpath(QFileInfo(entry).path());
    if (kind == "folder") {
      QVERIFY(QDir().mkpath(entry));
    } else {
      QVERIFY(image.save(entry, "png"));
    }
    if (kind == "truncated") {
      QFile file(entry);
      QVERIFY(file.resize(file.size() - 20));
    }
    if (kind == "garbage") QVERIFY(WriteBytes(entry, QByteArray(600, '\x89')));
    if (kind == "empty") QVERIFY(WriteBytes(entry, QByteArray()));

    QVERIFY(cache.Find(source, cell_).isNull());
    if (kind == "folder") {
      QVERIFY(!cache.Store(source, Halves(QSize(400, 300)), natural_, 0));
      return;
    }
    // Written anew, the entry serves.
    QVERIFY(cache.Store(source, Halves(QSize(400, 300)), natural_, 0));
    QCOMPARE(cache.Find(source, cell_).size(), QSize(128, 96));
  }

  // Our thumbnails hold sRGB and say so; one of ours without that word comes from before pictures
  // were converted and is made again. Another program's thumbnail is taken as it is.
  void colourMark_data() {
    QTest::addColumn<QString>("software");
    QTest::addColumn<QString>("colours");
    QTest::addColumn<bool>("served");
    QTest::newRow("ours, converted") << "Kadrion 3.0"
                                     << "sRGB" << true;
    QTest::newRow("ours, before conversion") << "Kadrion 3.0"
                                             << "" << false;
    QTest::newRow("ours, unknown colours") << "Kadrion 3.0"
                                           << "Adobe RGB" << false;
    QTest::newRow("another program") << "GNOME::ThumbnailFactory"
                                     << "" << true;
    QTest::newRow("no software named") << ""
                                       << "" << true;
  }
  void colourMark() {
    QFETCH(QString, software);
    QFETCH(QString, colours);
    QFETCH(bool, served);
    const ThumbnailCache cache = Cache(QStringLiteral("colours-") + QTest::currentDataTag() + "/thumbnails");
    const ThumbnailCache::Source source = Source();
    QImage image = Halves(QSize(128, 96));
    image.setText(QStringLiteral("Thumb::Size"), QString::number(source.size));
    if (!software.isEmpty()) image.setText(QStringLiteral("Software"), software);
    if (!colours.isEmpty()) image.setText(QStringLiteral("X-Kadrion::Colours"), colours);
    QVERIFY(WriteForeign(cache.PathOf(source.uri, 0), image, source));
    QCOMPARE(!cache.Find(source, cell_).isNull(), served);
    if (served) return;
    // Made again, the entry serves, and a later start takes it.
    QVERIFY(cache.Store(source, Halves(QSize(400, 300)), natural_, 0));
    QCOMPARE(cache.Find(source, cell_).size(), QSize(128, 96));
    QCOMPARE(ThumbnailCache(cache.Folder()).Find(source, cell_).size(), QSize(128, 96));
  }

  // Entries built to hurt the reader: each is refused before libpng expands it, and the cell gets
  // no thumbnail (it is decoded anew) instead of the program dying or hanging.
  void hostileEntries_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("a text chunk that expands to 64 MB") << "bomb";
    QTest::newRow("a colour profile that expands to 64 MB") << "profile bomb";
    QTest::newRow("sixty text chunks") << "many chunks";
    QTest::newRow("8 MB of compressed text") << "big file";
    QTest::newRow("a chunk longer than the file") << "long chunk";
    QTest::newRow("a FIFO") << "fifo";
    QTest::newRow("a link to a good thumbnail") << "link";
  }
  void hostileEntries() {
    QFETCH(QString, kind);
    const ThumbnailCache cache =
        Cache(QStringLiteral("hostile-%1/thumbnails").arg(QTest::currentDataTag()[2]));
    const ThumbnailCache::Source source = Source();
    const QString entry = cache.PathOf(source.uri, 0);
    QVERIFY(cache.Store(source, Halves(QSize(400, 300)), natural_, 0));
    QFile stored(entry);
    QVERIFY(stored.open(QIODevice::ReadOnly));
    const QByteArray good = stored.readAll();
    stored.close();
    // The good entry serves; each kind below spoils it.
    QVERIFY(!cache.Find(source, cell_).isNull());
    const QByteArray expanding = qCompress(QByteArray(64 << 20, ' '), 9).mid(4);
    QByteArray bytes = good;
    if (kind == "bomb") bytes = WithChunks(good, Chunk("zTXt", QByteArray("Comment\0\0", 9) + expanding));
    if (kind == "profile bomb") bytes = WithChunks(good, Chunk("iCCP", QByteArray("icc\0\0", 5) + expanding));
    if (kind == "many chunks") {
      QByteArray chunks;
      for (int i = 0; i < 60; ++i) chunks += Chunk("tEXt", QByteArray("Comment\0") + QByteArray::number(i));
      bytes = WithChunks(good, chunks);
    }
    if (kind == "big file") {
      QByteArray chunks;
      while (chunks.size() < (8 << 20)) chunks += Chunk("zTXt", QByteArray("Comment\0\0", 9) + expanding);
      bytes = WithChunks(good, chunks);
    }
    if (kind == "long chunk") bytes = WithChunks(good, BigEndian(1u << 30) + QByteArray("tEXtComment"));
    QVERIFY(QFile::remove(entry));
    if (kind == "fifo") {
      QCOMPARE(::mkfifo(QFile::encodeName(entry).constData(), 0600), 0);
    } else if (kind == "link") {
      const QString elsewhere = dir_.filePath(QStringLiteral("elsewhere-%1.png").arg(kind));
      QVERIFY(WriteBytes(elsewhere, good));
      QVERIFY(QFile::link(elsewhere, entry));
    } else {
      QVERIFY(WriteBytes(entry, bytes));
    }
    QVERIFY(cache.Find(source, cell_).isNull());
    if (kind != "fifo" && kind != "link") QVERIFY(ThumbnailCache::DecodeEntry(bytes, source, 0).isNull());
    QVERIFY(!ThumbnailCache::DecodeEntry(good, source, 0).isNull());
  }

  // A size folder that is a link is not written through; one of ours that others may enter is
  // made private; temporary files a crash left a day ago go, newer ones and other files stay.
  void cacheFolders() {
    const QString base = dir_.filePath(QStringLiteral("folders"));
    const ThumbnailCache cache(base + QStringLiteral("/thumbnails"));
    const ThumbnailCache::Source source = Source();
    const QString elsewhere = dir_.filePath(QStringLiteral("planted"));
    QVERIFY(QDir().mkpath(elsewhere));
    QVERIFY(QDir().mkpath(cache.Folder()));
    QVERIFY(QFile::link(elsewhere, cache.Folder() + QStringLiteral("/normal")));
    QVERIFY(!cache.Store(source, Halves(QSize(400, 300)), natural_, 0));
    QVERIFY(QDir(elsewhere).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));

    const QString large = cache.Folder() + QStringLiteral("/large");
    QVERIFY(QDir().mkpath(large));
    QVERIFY(QFile::setPermissions(large, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                             QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                             QFileDevice::ExeOther));
    const auto leftover = [&](const QString& name, qint64 age_seconds) {
      const QString path = large + QLatin1Char('/') + name;
      QVERIFY(WriteBytes(path, QByteArray("half a thumbnail")));
      QFile file(path);
      QVERIFY(file.open(QIODevice::ReadWrite));
      QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-age_seconds),
                               QFileDevice::FileModificationTime));
    };
    leftover(QStringLiteral(".kadrion-old123.png"), 2 * 24 * 3600);
    leftover(QStringLiteral(".kadrion-new456.png"), 3600);
    leftover(QStringLiteral(".other-program.png"), 2 * 24 * 3600);
    QVERIFY(cache.Store(source, Halves(QSize(400, 300)), natural_, 1));
    QCOMPARE(Mode(large), 0700);
    QVERIFY(!QFileInfo::exists(large + QStringLiteral("/.kadrion-old123.png")));
    QVERIFY(QFileInfo::exists(large + QStringLiteral("/.kadrion-new456.png")));
    QVERIFY(QFileInfo::exists(large + QStringLiteral("/.other-program.png")));
  }

  // The folders made above a missing cache are private; one that was there, shared on purpose
  // (a home others may enter, /tmp), keeps its permissions.
  void foldersAboveTheCache() {
    const QString shared = dir_.filePath(QStringLiteral("shared"));
    QVERIFY(QDir().mkpath(shared));
    QVERIFY(::chmod(QFile::encodeName(shared).constData(), 0755) == 0);
    const ThumbnailCache cache(shared + QStringLiteral("/home/.cache/thumbnails"));
    QVERIFY(cache.Store(Source(), Halves(QSize(400, 300)), natural_, 0));
    QCOMPARE(Mode(shared), 0755);
    QCOMPARE(Mode(shared + QStringLiteral("/home")), 0700);
    QCOMPARE(Mode(cache.Folder()), 0700);
  }

  // A picture changed or renamed on disk is not shown with the thumbnail of what it was.
  void changedFile() {
    const ThumbnailCache cache = Cache(QStringLiteral("changed/thumbnails"));
    const QString path = dir_.filePath(QStringLiteral("changing.jpg"));
    QVERIFY(WriteBytes(path, QByteArray(3000, 'a')));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(
        file.setFileTime(QDateTime::fromSecsSinceEpoch(1'600'000'000), QFileDevice::FileModificationTime));
    file.close();
    const ThumbnailCache::Source before = *ThumbnailCache::SourceOf(path);
    QVERIFY(cache.Store(before, Halves(QSize(128, 96)), QSize(128, 96), 0));
    QVERIFY(!cache.Find(before, cell_).isNull());

    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(
        file.setFileTime(QDateTime::fromSecsSinceEpoch(1'600'000'100), QFileDevice::FileModificationTime));
    file.close();
    QVERIFY(cache.Find(*ThumbnailCache::SourceOf(path), cell_).isNull());

    const QString renamed = dir_.filePath(QStringLiteral("renamed.jpg"));
    QVERIFY(QFile::rename(path, renamed));
    const ThumbnailCache::Source moved = *ThumbnailCache::SourceOf(renamed);
    QVERIFY(cache.Find(moved, cell_).isNull());
    // Even the old entry copied under the new name does not serve: its URI names the old file.
    QVERIFY(QFile::copy(cache.PathOf(before.uri, 0), cache.PathOf(moved.uri, 0)));
    QVERIFY(cache.Find(moved, cell_).isNull());
    QVERIFY(!ThumbnailCache::SourceOf(path).has_value());
  }

  // The facts of a picture come from the texts of its entry, read once and not decoded; its pixels
  // are decoded when the cell shows it. Damaged or stale entries give no facts.
  void namedEntry_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("named");
    QTest::addColumn<bool>("shown");
    QTest::newRow("ours") << "ours" << true << true;
    QTest::newRow("texts after the pixels") << "texts after" << true << true;
    QTest::newRow("truncated") << "truncated" << false << false;
    QTest::newRow("other URI") << "uri" << false << false;
    QTest::newRow("older time") << "mtime" << false << false;
    QTest::newRow("no size named") << "no size" << false << false;
    QTest::newRow("a text that expands to 64 MB") << "bomb" << false << false;
    QTest::newRow("a damaged text") << "bad text" << false << false;
    QTest::newRow("damaged pixels") << "bad pixels" << true << false;
  }
  void namedEntry() {
    QFETCH(QString, kind);
    QFETCH(bool, named);
    QFETCH(bool, shown);
    const ThumbnailCache cache =
        Cache(QStringLiteral("named-%1/thumbnails").arg(QString::fromLatin1(QTest::currentDataTag())));
    const ThumbnailCache::Source source = Source();
    const QString entry = cache.PathOf(source.uri, 0);
    // Written for the file as it was, or another one, and put where the entry of `source` lives.
    ThumbnailCache::Source written = source;
    if (kind == "uri") written.uri += "x";
    if (kind == "mtime") written.mtime -= 60;
    if (kind == "no size") {
      QVERIFY(WriteForeign(cache.PathOf(written.uri, 0), Halves(QSize(128, 96)), written));
    } else {
      QVERIFY(cache.Store(written, Halves(QSize(400, 300)), natural_, 0));
    }
    QFile stored(cache.PathOf(written.uri, 0));
    QVERIFY(stored.open(QIODevice::ReadOnly));
    QByteArray bytes = stored.readAll();
    stored.close();
    if (kind == "texts after") bytes = TextsAfterPixels(bytes);
    if (kind == "truncated") bytes.chop(20);
    if (kind == "bad pixels") bytes = Spoiled(bytes, "IDAT");
    if (kind == "bad text") bytes = Spoiled(bytes, "zTXt");
    if (kind == "bomb") {
      const QByteArray expanding = qCompress(QByteArray(64 << 20, ' '), 9).mid(4);
      bytes = WithLeadingChunks(bytes, Chunk("zTXt", QByteArray("Comment\0\0", 9) + expanding));
    }
    QVERIFY(WriteBytes(entry, bytes));
    const int64_t reads = cache.Reads();
    const std::optional<ThumbnailCache::Entry> found = cache.NamedEntry(source);
    QCOMPARE(found.has_value(), named);
    if (!found) return;
    // The normal entry alone was read, once.
    QCOMPARE(cache.Reads(), reads + 1);
    QCOMPARE(found->named, natural_);
    QCOMPARE(found->size, QSize(128, 96));
    const QImage image = ThumbnailCache::ImageOf(*found, source);
    QCOMPARE(!image.isNull(), shown);
    if (shown) {
      QVERIFY(Near(image.pixel(10, 48), kLeft));
      QVERIFY(Near(image.pixel(117, 48), kRight));
    }
  }

  void failureEntry() {
    const ThumbnailCache cache = Cache(QStringLiteral("fail/thumbnails"));
    const QString path = dir_.filePath(QStringLiteral("broken.jpg"));
    QVERIFY(WriteBytes(path, QByteArray("not a picture")));
    const ThumbnailCache::Source source = *ThumbnailCache::SourceOf(path);
    QVERIFY(!cache.HasFailure(source));
    QVERIFY(cache.StoreFailure(source));
    const QString entry = cache.PathOf(source.uri, -1);
    QVERIFY2(entry.startsWith(cache.Folder() + QStringLiteral("/fail/kadrion-3.0/")), qPrintable(entry));
    QCOMPARE(Mode(entry), 0600);
    QCOMPARE(Mode(QFileInfo(entry).path()), 0700);
    QVERIFY(cache.HasFailure(source));
    // Not a thumbnail: a cell still has none.
    QVERIFY(cache.Find(source, cell_).isNull());

    // Mended, the file is tried again.
    QVERIFY(WriteBytes(path, QByteArray("now a longer file")));
    QVERIFY(!cache.HasFailure(*ThumbnailCache::SourceOf(path)));
  }

  // A cache that cannot be written: nothing is written, nothing fails loudly, and reading finds nothing.
  void unwritable_data() {
    QTest::addColumn<QString>("blocked");  // made a file, relative to the cache folder's parent
    QTest::newRow("the cache folder is a file") << "thumbnails";
    QTest::newRow("its size folder is a file") << "thumbnails/normal";
    QTest::newRow("the folder above is a file") << ".";
  }

  void unwritable() {
    QFETCH(QString, blocked);
    const QString parent =
        dir_.filePath(QStringLiteral("blocked-") + QString::number(QTest::currentDataTag()[4]));
    QVERIFY(QDir().mkpath(parent));
    QString at = QDir(parent).filePath(blocked);
    if (blocked == ".") {
      QVERIFY(QDir(parent).removeRecursively());
      at = parent;
    }
    QVERIFY(WriteBytes(at, QByteArray("in the way")));
    const ThumbnailCache cache(parent + QStringLiteral("/thumbnails"));
    const ThumbnailCache::Source source = Source();
    QVERIFY(!cache.Store(source, Halves(QSize(400, 300)), natural_, 0));
    // The failure entries have a folder of their own, blocked only with the whole cache.
    if (blocked != "thumbnails/normal") {
      QVERIFY(!cache.StoreFailure(source));
      QVERIFY(!cache.HasFailure(source));
    }
    QVERIFY(cache.Find(source, cell_).isNull());
    QCOMPARE(QFile(at).size(), qint64(10));
  }

  void defaultFolder() {
    const QByteArray saved = qgetenv("XDG_CACHE_HOME");
    qputenv("XDG_CACHE_HOME", "/some/cache");
    QCOMPARE(ThumbnailCache::DefaultFolder(), QStringLiteral("/some/cache/thumbnails"));
    qputenv("XDG_CACHE_HOME", "relative/cache");
    QCOMPARE(ThumbnailCache::DefaultFolder(), QDir::homePath() + QStringLiteral("/.cache/thumbnails"));
    qunsetenv("XDG_CACHE_HOME");
    QCOMPARE(ThumbnailCache::DefaultFolder(), QDir::homePath() + QStringLiteral("/.cache/thumbnails"));
    qputenv("XDG_CACHE_HOME", saved);
  }
};

QTEST_GUILESS_MAIN(ThumbnailCacheTest)
#include "thumbnail_cache_test.moc"
