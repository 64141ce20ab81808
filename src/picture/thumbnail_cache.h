#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>

namespace kadrion {

// The desktop's shared thumbnail cache (the freedesktop Thumbnail Managing Standard): PNG files under
// `folder` ("$XDG_CACHE_HOME/thumbnails"), in one sub-folder per size, named by the MD5 of the picture
// file's URI, each carrying the URI and the file's modification time it was made from. File managers
// and other viewers read and write the same files. Safe to use from several threads at once; every
// failure to read or write is quiet: a thumbnail that cannot be had is decoded anew.
class ThumbnailCache {
 public:
  struct Flavor {
    const char* folder;
    int size;  // the longer side of its thumbnails (of pictures at least that large)
  };
  static constexpr std::array<Flavor, 4> kFlavors{
      {{"normal", 128}, {"large", 256}, {"x-large", 512}, {"xx-large", 1024}}};

  // The picture file as the cache knows it.
  struct Source {
    QString path;
    QByteArray uri;     // "file://" and the percent-encoded absolute path
    int64_t mtime = 0;  // seconds since the epoch
    int64_t size = 0;   // bytes
  };

  // "$XDG_CACHE_HOME/thumbnails", or "~/.cache/thumbnails" when that variable is unset or relative.
  static QString DefaultFolder();

  // A valid entry as read from the cache, its pixels not yet decoded.
  struct Entry {
    QByteArray bytes;  // the whole file
    int flavor = 0;
    QSize size;   // the thumbnail's
    QSize named;  // the picture's, as the entry names it
  };

  explicit ThumbnailCache(QString folder)
      : folder_(std::move(folder)),
        swept_(std::make_shared<Swept>()),
        reads_(std::make_shared<std::atomic<int64_t>>(0)) {}
  const QString& Folder() const { return folder_; }
  // The files of the cache opened to be read so far, by this cache and its copies.
  int64_t Reads() const { return reads_->load(); }

  // "file://" and the absolute path's bytes with every byte but letters, digits and
  // "-_.!~*'()/:@&=+$," percent-encoded in upper-case hexadecimal (a path as RFC 2396 writes it).
  static QByteArray FileUri(const QString& path);
  // The cache file's name for a URI: the MD5 of the URI in lower-case hexadecimal and ".png".
  static QString CacheName(const QByteArray& uri);
  // The index in kFlavors of the smallest size that covers `target` (a picture shown at that size);
  // the largest when none does.
  static int FlavorFor(QSize target);
  // The size of the thumbnail of a picture of `natural` size in flavour `flavor`: fitted within the
  // flavour's square, never larger than the picture.
  static QSize ThumbnailSize(QSize natural, int flavor);

  // `picture` (the upright picture, decoded at least that large, or at its natural size) scaled to
  // the thumbnail of flavour `flavor`, as Store writes it.
  static QImage MakeThumbnail(const QImage& picture, QSize natural, int flavor);

  // The regular file at `path`, or none (missing, not a regular file).
  static std::optional<Source> SourceOf(const QString& path);
  // The file at `path` of that modification time (seconds since the epoch) and size, as looked at.
  static Source SourceOf(const QString& path, int64_t mtime, int64_t size);

  // A thumbnail of `source` from the smallest flavour that covers `target` up to the largest, whose
  // URI, modification time and size (when it names one) match the file, whose proportions are those
  // of `target` and that is at least `target` large (or is the whole picture); else one of the flavour
  // below that NearlyServes; a null image when there is none. `image_size`, when not null, gets the picture's
  // size the thumbnail names (invalid when it names none).
  QImage Find(const Source& source, QSize target, QSize* image_size = nullptr) const;
  // Writes the thumbnail of flavour `flavor` made from `picture` (the upright picture, decoded at least
  // as large as the thumbnail or at its natural size) of `natural` size. False when it could not be
  // written (the cache folder is missing its rights, a file, or on a full disk).
  bool Store(const Source& source, const QImage& picture, QSize natural, int flavor) const;

  // Whether the cache holds any entry (a thumbnail of any flavour, or the note of a failure) for the
  // file of `uri`, whatever it says: looks at the cache only, so that a file without any is not
  // looked at before it is opened (on a network disk every look is a round trip).
  bool MayHold(const QByteArray& uri) const;
  // The smallest valid entry of `source` that names the picture's natural size (its
  // Thumb::Image::Width and Height), when the thumbnail has the proportions of the size it names and
  // the size is within what a picture may claim; none when there is none. Reads the cache only, and
  // decodes no pixels when the entry's texts come before them (as this program and most others write
  // them): ImageOf decodes them when the thumbnail is shown.
  std::optional<Entry> NamedEntry(const Source& source) const;
  // The thumbnail of an entry NamedEntry gave for `source`; a null image when its pixels are damaged.
  static QImage ImageOf(const Entry& entry, const Source& source);
  // Whether this program has noted that `source`, as it is now, cannot be decoded.
  bool HasFailure(const Source& source) const;
  // Notes that `source` cannot be decoded, until it changes.
  bool StoreFailure(const Source& source) const;

  // Whether a thumbnail of `thumbnail` size that names a picture of `named` size serves a picture
  // shown at `target` (see Find).
  static bool Serves(QSize thumbnail, QSize named, QSize target);
  // Whether a thumbnail too small for `target` serves it all the same: of its proportions and at
  // least three quarters as large. A camera's preview (160 x 120) shows a cell of up to its size on the
  // first visit but makes only a normal (128) thumbnail; without this, such a cell would read its file
  // again on every later visit, a round trip or more on a network disk, for a picture a third
  // sharper at most.
  static bool NearlyServes(QSize thumbnail, QSize target);

  // The file a thumbnail of flavour `flavor` (or, with -1, the failure entry) of `uri` lives in.
  QString PathOf(const QByteArray& uri, int flavor) const;

  // The bytes of a cache entry of flavour `flavor` (-1: a failure entry) decoded when they are a
  // thumbnail that names `source` as it is now; a null image otherwise. The bytes are hostile: the
  // file size is capped by the flavour (about side x side x 4 + 64 KB), and the chunks are walked
  // before libpng sees them (no compressed text or colour profile over a few kilobytes, no more
  // than a few dozen chunks besides the pixels), so that no entry can expand to gigabytes.
  static QImage DecodeEntry(const QByteArray& bytes, const Source& source, int flavor);

 private:
  bool Write(const QString& folder, const QString& name, const QImage& image) const;

  // The folders whose stale temporary files this cache has cleared, once each.
  struct Swept {
    std::mutex mutex;
    std::set<QString> folders;
  };

  QString folder_;
  std::shared_ptr<Swept> swept_;
  std::shared_ptr<std::atomic<int64_t>> reads_;
};

}  // namespace kadrion
