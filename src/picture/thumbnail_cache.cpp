#include "picture/thumbnail_cache.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QBuffer>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>

#include "common/atomic_replace.h"
#include "common/file_handle.h"
#include "picture/picture_decoder.h"
#include "picture/png_chunks.h"

namespace kadrion {
namespace {

// Where this program notes the files it could not decode, apart from other programs' notes.
constexpr char kFailFolder[] = "fail/kadrion-3.0";
constexpr char kSoftware[] = "Kadrion 3.0";
// Our thumbnails hold the picture's colours converted to sRGB, and say so under a key of our own.
// One of ours without it was written before pictures were converted, and is made again; another
// program's thumbnail is taken as it is.
constexpr char kColoursKey[] = "X-Kadrion::Colours";
constexpr char kColoursSrgb[] = "sRGB";
// A thumbnail's file is small: at most its pixels uncompressed and room for its texts. A larger
// one is not read.
constexpr qint64 kEntrySlackBytes = 64 * 1024;
// A failure entry is one transparent pixel and its keys.
constexpr qint64 kMaxFailureFileBytes = 8 * 1024;
// Temporary files of ours that a crash left behind are removed once they are this old.
constexpr qint64 kStaleTemporarySeconds = 24 * 60 * 60;
// Qt's PNG writer turns a quality of 80 into zlib's fastest compression level.
constexpr int kPngQuality = 80;

bool Unreserved(unsigned char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  for (const char allowed : QByteArrayView("-_.!~*'()/:@&=+$,")) {
    if (c == static_cast<unsigned char>(allowed)) return true;
  }
  return false;
}

// Makes the folder, and those above it that are missing, private to the user. A folder that is a
// symbolic link is refused: whoever planted it would receive what we write. When `ours` (a folder
// of the cache itself), one of the user's own that others may enter is made private; a folder
// above the cache that is already there (the cache home, the user's home, /tmp) is left as it is.
bool MakeFolder(const QString& folder, bool ours = true) {
  const QByteArray path = QFile::encodeName(QDir::cleanPath(folder));
  struct stat info {};
  if (::lstat(path.constData(), &info) != 0) {
    const qsizetype slash = path.lastIndexOf('/');
    if (slash > 0 && !MakeFolder(QFile::decodeName(path.left(slash)), false)) return false;
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) return false;
    if (::lstat(path.constData(), &info) != 0) return false;
  }
  if (!S_ISDIR(info.st_mode)) return false;
  if (ours && info.st_uid == ::geteuid() && (info.st_mode & 077) != 0)
    return ::chmod(path.constData(), 0700) == 0;
  return true;
}

// Removes the temporary files of ours in `folder` that are older than a day: left by a copy of the
// program that died while writing.
void RemoveStaleTemporaries(const QString& folder) {
  const QDir dir(folder);
  const QString prefix = QString::fromLatin1(kWorkingFilePrefix.data(), kWorkingFilePrefix.size());
  const QString suffix = QString::fromLatin1(kWorkingFileSuffix.data(), kWorkingFileSuffix.size());
  const QStringList names =
      dir.entryList({prefix + QStringLiteral("*.png"), prefix + QLatin1Char('*') + suffix},
                    QDir::Files | QDir::Hidden | QDir::System);
  const qint64 now = QDateTime::currentSecsSinceEpoch();
  for (const QString& name : names) {
    const QByteArray path = QFile::encodeName(dir.filePath(name));
    struct stat info {};
    if (::lstat(path.constData(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid())
      continue;
    if (now - static_cast<qint64>(info.st_mtime) > kStaleTemporarySeconds) ::unlink(path.constData());
  }
}

std::optional<int64_t> Number(const QString& text) {
  bool ok = false;
  const qlonglong value = text.trimmed().toLongLong(&ok);
  if (ok) return value;
  // Some programs write the time with a fraction.
  const double real = text.trimmed().toDouble(&ok);
  if (ok && std::isfinite(real) && std::fabs(real) < 9e15) return static_cast<int64_t>(std::floor(real));
  return std::nullopt;
}

// The largest file an entry of a flavour (-1: a failure entry) may be.
qint64 MaxEntryBytes(int flavor) {
  if (flavor < 0) return kMaxFailureFileBytes;
  const qint64 side = ThumbnailCache::kFlavors[static_cast<size_t>(flavor)].size;
  return side * side * 4 + kEntrySlackBytes;
}

// The entry at `path` when it is a regular file of the user, not a link, and no larger than its
// flavour allows. The open never waits: a FIFO planted there is refused, not waited on.
// `reads` counts the files opened.
std::optional<QByteArray> ReadEntryBytes(const QString& path, int flavor, std::atomic<int64_t>& reads) {
  OpenedFile opened = OpenRegularForReading(QFile::encodeName(path).toStdString(), Links::kRefuse);
  if (!opened) return std::nullopt;
  reads.fetch_add(1);
  if (opened.info.st_uid != ::geteuid()) return std::nullopt;
  const qint64 size = opened.info.st_size;
  if (size < png_chunks::kEndBytes || size > MaxEntryBytes(flavor)) return std::nullopt;
  QFile file;
  if (!file.open(opened.file.Release(), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
    return std::nullopt;
  QByteArray bytes = file.read(size + 1);
  if (bytes.size() != size) return std::nullopt;
  return bytes;
}

using Texts = QHash<QString, QString>;

Texts TextsOf(const QImage& image) {
  Texts texts;
  for (const QString& key : image.textKeys()) texts.insert(key, image.text(key));
  return texts;
}

// Whether the texts of an entry name `source` as it is now, and say it holds the colours this
// program writes when it wrote it.
bool NamesSource(const Texts& texts, const ThumbnailCache::Source& source, int flavor) {
  if (texts.value(QStringLiteral("Thumb::URI")).toUtf8() != source.uri) return false;
  if (Number(texts.value(QStringLiteral("Thumb::MTime"))) != source.mtime) return false;
  const QString stored_size = texts.value(QStringLiteral("Thumb::Size"));
  if (!stored_size.isEmpty() && Number(stored_size) != source.size) return false;
  const bool ours = texts.value(QStringLiteral("Software")).startsWith(QLatin1String("Kadrion"));
  return flavor < 0 || !ours || texts.value(QString::fromLatin1(kColoursKey)) == QLatin1String(kColoursSrgb);
}

// The size an entry's bytes claim for their thumbnail (its IHDR) when they pass the checks that come
// before libpng sees them; an invalid size otherwise.
QSize ClaimedSize(QByteArrayView bytes, int flavor) {
  const int max_side =
      flavor < 0 ? 16 : ThumbnailCache::kFlavors[static_cast<size_t>(std::min(flavor, 3))].size;
  if (bytes.size() > MaxEntryBytes(std::min(flavor, 3))) return {};
  return png_chunks::PlainSize(bytes, max_side);
}

// The entry at `path` when it is whole and names `source` as it is now; a null image otherwise.
QImage ReadEntry(const QString& path, const ThumbnailCache::Source& source, int flavor,
                 std::atomic<int64_t>& reads) {
  const std::optional<QByteArray> bytes = ReadEntryBytes(path, flavor, reads);
  return bytes ? ThumbnailCache::DecodeEntry(*bytes, source, flavor) : QImage();
}

}  // namespace

QImage ThumbnailCache::DecodeEntry(const QByteArray& bytes, const Source& source, int flavor) {
  const QSize claimed = ClaimedSize(bytes, flavor);
  if (!claimed.isValid()) return {};
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, "png");
  reader.setAutoDetectImageFormat(false);
  QImage image;
  if (reader.size() != claimed || !reader.read(&image) || image.isNull() || image.size() != claimed)
    return {};
  if (!NamesSource(TextsOf(image), source, flavor)) return {};
  return image;
}

namespace {

// A decoded entry in the formats the cells draw fastest.
QImage Drawable(const QImage& image) {
  return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
}

}  // namespace

QImage ThumbnailCache::ImageOf(const Entry& entry, const Source& source) {
  return Drawable(DecodeEntry(entry.bytes, source, entry.flavor));
}

namespace {

// Whether an image of `have` shows a picture of the proportions of `target`, to the rounding of
// either side.
bool SameProportions(QSize have, QSize target) {
  const int64_t cross = static_cast<int64_t>(have.width()) * target.height() -
                        static_cast<int64_t>(have.height()) * target.width();
  const int64_t tolerance =
      static_cast<int64_t>(have.width()) + have.height() + target.width() + target.height();
  return std::llabs(cross) <= tolerance;
}

}  // namespace

QString ThumbnailCache::DefaultFolder() {
  QString base = qEnvironmentVariable("XDG_CACHE_HOME");
  if (base.isEmpty() || QDir::isRelativePath(base)) base = QDir::homePath() + QStringLiteral("/.cache");
  return base + QStringLiteral("/thumbnails");
}

QByteArray ThumbnailCache::FileUri(const QString& path) {
  const QByteArray bytes = QFile::encodeName(QFileInfo(path).absoluteFilePath());
  QByteArray uri("file://");
  uri.reserve(uri.size() + bytes.size() * 3);
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (const char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    if (Unreserved(c)) {
      uri.append(ch);
    } else {
      uri.append('%').append(kHex[c >> 4]).append(kHex[c & 15]);
    }
  }
  return uri;
}

QString ThumbnailCache::CacheName(const QByteArray& uri) {
  return QString::fromLatin1(QCryptographicHash::hash(uri, QCryptographicHash::Md5).toHex()) +
         QStringLiteral(".png");
}

int ThumbnailCache::FlavorFor(QSize target) {
  const int side = std::max(target.width(), target.height());
  for (int i = 0; i < static_cast<int>(kFlavors.size()); ++i) {
    if (side <= kFlavors[static_cast<size_t>(i)].size) return i;
  }
  return static_cast<int>(kFlavors.size()) - 1;
}

QSize ThumbnailCache::ThumbnailSize(QSize natural, int flavor) {
  if (natural.isEmpty()) return {};
  const int box = kFlavors[static_cast<size_t>(std::clamp(flavor, 0, 3))].size;
  if (natural.width() <= box && natural.height() <= box) return natural;
  return natural.scaled(box, box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

std::optional<ThumbnailCache::Source> ThumbnailCache::SourceOf(const QString& path) {
  struct stat info {};
  if (::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return SourceOf(path, static_cast<int64_t>(info.st_mtime), static_cast<int64_t>(info.st_size));
}

ThumbnailCache::Source ThumbnailCache::SourceOf(const QString& path, int64_t mtime, int64_t size) {
  return Source{path, FileUri(path), mtime, size};
}

QString ThumbnailCache::PathOf(const QByteArray& uri, int flavor) const {
  const QString sub = flavor < 0 ? QString::fromLatin1(kFailFolder)
                                 : QString::fromLatin1(kFlavors[static_cast<size_t>(flavor)].folder);
  return folder_ + QLatin1Char('/') + sub + QLatin1Char('/') + CacheName(uri);
}

namespace {

// The picture's size an entry names; invalid when it names none or one no picture can have.
QSize NamedSizeOf(const Texts& texts) {
  const std::optional<int64_t> width = Number(texts.value(QStringLiteral("Thumb::Image::Width")));
  const std::optional<int64_t> height = Number(texts.value(QStringLiteral("Thumb::Image::Height")));
  if (!width || !height || *width <= 0 || *height <= 0 || *width > kMaxJpegSide || *height > kMaxJpegSide)
    return {};
  return QSize(static_cast<int>(*width), static_cast<int>(*height));
}

}  // namespace

std::optional<ThumbnailCache::Entry> ThumbnailCache::NamedEntry(const Source& source) const {
  if (folder_.isEmpty()) return std::nullopt;
  static const std::array<QString, 4> kNeeded = {QStringLiteral("Thumb::URI"), QStringLiteral("Thumb::MTime"),
                                                 QStringLiteral("Thumb::Image::Width"),
                                                 QStringLiteral("Thumb::Image::Height")};
  for (int flavor = 0; flavor < static_cast<int>(kFlavors.size()); ++flavor) {
    std::optional<QByteArray> bytes = ReadEntryBytes(PathOf(source.uri, flavor), flavor, *reads_);
    const QSize size = bytes ? ClaimedSize(*bytes, flavor) : QSize();
    if (!size.isValid()) continue;
    std::optional<Texts> texts = png_chunks::LeadingTexts(*bytes, kFlavors[static_cast<size_t>(flavor)].size);
    if (!texts) continue;
    if (!std::all_of(kNeeded.begin(), kNeeded.end(),
                     [&](const QString& key) { return texts->contains(key); })) {
      // Another program may write its texts after the pixels: the entry is decoded to have them.
      const QImage image = DecodeEntry(*bytes, source, flavor);
      if (image.isNull()) continue;
      texts = TextsOf(image);
    }
    if (!NamesSource(*texts, source, flavor)) continue;
    // A size whose proportions the thumbnail does not have (its sides swapped by another program's
    // notion of orientation, or made up) is not trusted.
    const QSize named = NamedSizeOf(*texts);
    if (named.isValid() && SameProportions(size, named)) return Entry{std::move(*bytes), flavor, size, named};
  }
  return std::nullopt;
}

bool ThumbnailCache::Serves(QSize thumbnail, QSize named, QSize target) {
  if (!SameProportions(thumbnail, target)) return false;
  const bool covers = thumbnail.width() >= target.width() && thumbnail.height() >= target.height();
  // A picture smaller than its flavour is its own thumbnail, and no decode shows it sharper.
  return covers || thumbnail == named;
}

bool ThumbnailCache::NearlyServes(QSize thumbnail, QSize target) {
  return SameProportions(thumbnail, target) &&
         int64_t{thumbnail.width()} * 4 >= int64_t{target.width()} * 3 &&
         int64_t{thumbnail.height()} * 4 >= int64_t{target.height()} * 3;
}

bool ThumbnailCache::MayHold(const QByteArray& uri) const {
  if (folder_.isEmpty()) return false;
  for (int flavor = -1; flavor < static_cast<int>(kFlavors.size()); ++flavor) {
    if (::access(QFile::encodeName(PathOf(uri, flavor)).constData(), F_OK) == 0) return true;
  }
  return false;
}

QImage ThumbnailCache::Find(const Source& source, QSize target, QSize* image_size) const {
  if (image_size) *image_size = QSize();
  if (folder_.isEmpty() || target.isEmpty()) return {};
  // The flavours that cover the cell, smallest first, then the one below it when it nearly does.
  const int wanted = FlavorFor(target);
  const int flavors = static_cast<int>(kFlavors.size());
  for (int step = 0; step <= flavors - wanted; ++step) {
    const int flavor = step < flavors - wanted ? wanted + step : wanted - 1;
    if (flavor < 0) break;
    QImage image = ReadEntry(PathOf(source.uri, flavor), source, flavor, *reads_);
    const QSize named = NamedSizeOf(TextsOf(image));
    if (image.isNull() ||
        !(flavor < wanted ? NearlyServes(image.size(), target) : Serves(image.size(), named, target)))
      continue;
    if (image_size) *image_size = named;
    return Drawable(image);
  }
  return {};
}

bool ThumbnailCache::Write(const QString& folder, const QString& name, const QImage& image) const {
  if (!MakeFolder(folder_) || !MakeFolder(folder)) return false;
  {
    std::lock_guard lock(swept_->mutex);
    if (swept_->folders.insert(folder).second) RemoveStaleTemporaries(folder);
  }
  QBuffer png;
  png.open(QIODevice::WriteOnly);
  QImageWriter writer(&png, "png");
  // Qt's default compresses hardest, several times the cost of decoding a thumbnail; the fastest
  // level makes files a seventh larger.
  writer.setQuality(kPngQuality);
  if (!writer.write(image)) return false;
  // Written whole under a temporary name and renamed, so that no reader sees half a file, readable
  // by the user alone. A cache may lose a file to a power cut: nothing is flushed.
  const OpenedFile opened = OpenFolderNoFollow(AT_FDCWD, QFile::encodeName(folder).toStdString());
  if (!opened) return false;
  ReplaceOptions writing;
  writing.flush_file = false;
  writing.mode = 0600;
  try {
    WriteFileAtomically(opened.file.get(), QFile::encodeName(name).toStdString(),
                        std::string_view(png.data().constData(), static_cast<std::size_t>(png.data().size())),
                        writing);
  } catch (const ReplaceError&) {
    return false;
  }
  return true;
}

QImage ThumbnailCache::MakeThumbnail(const QImage& picture, QSize natural, int flavor) {
  if (picture.isNull() || natural.isEmpty()) return {};
  const QSize size = ThumbnailSize(natural, std::clamp(flavor, 0, static_cast<int>(kFlavors.size()) - 1));
  return picture.size() == size ? picture
                                : picture.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

bool ThumbnailCache::Store(const Source& source, const QImage& picture, QSize natural, int flavor) const {
  if (folder_.isEmpty() || picture.isNull() || natural.isEmpty()) return false;
  flavor = std::clamp(flavor, 0, static_cast<int>(kFlavors.size()) - 1);
  QImage thumbnail = MakeThumbnail(picture, natural, flavor);
  if (thumbnail.isNull()) return false;
  thumbnail.setText(QStringLiteral("Thumb::URI"), QString::fromUtf8(source.uri));
  thumbnail.setText(QStringLiteral("Thumb::MTime"), QString::number(source.mtime));
  thumbnail.setText(QStringLiteral("Thumb::Size"), QString::number(source.size));
  thumbnail.setText(QStringLiteral("Thumb::Image::Width"), QString::number(natural.width()));
  thumbnail.setText(QStringLiteral("Thumb::Image::Height"), QString::number(natural.height()));
  thumbnail.setText(QStringLiteral("Software"), QString::fromLatin1(kSoftware));
  thumbnail.setText(QString::fromLatin1(kColoursKey), QString::fromLatin1(kColoursSrgb));
  const QString path = PathOf(source.uri, flavor);
  return Write(QFileInfo(path).path(), QFileInfo(path).fileName(), thumbnail);
}

bool ThumbnailCache::HasFailure(const Source& source) const {
  if (folder_.isEmpty()) return false;
  return !ReadEntry(PathOf(source.uri, -1), source, -1, *reads_).isNull();
}

bool ThumbnailCache::StoreFailure(const Source& source) const {
  if (folder_.isEmpty()) return false;
  QImage mark(1, 1, QImage::Format_ARGB32);
  mark.fill(Qt::transparent);
  mark.setText(QStringLiteral("Thumb::URI"), QString::fromUtf8(source.uri));
  mark.setText(QStringLiteral("Thumb::MTime"), QString::number(source.mtime));
  mark.setText(QStringLiteral("Thumb::Size"), QString::number(source.size));
  mark.setText(QStringLiteral("Software"), QString::fromLatin1(kSoftware));
  const QString path = PathOf(source.uri, -1);
  return Write(QFileInfo(path).path(), QFileInfo(path).fileName(), mark);
}

}  // namespace kadrion
