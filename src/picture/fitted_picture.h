#pragma once

#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <functional>

#include "picture/decode_service.h"

namespace kadrion {

// One picture at a time decoded at the size a window shows it, off the interface thread: its header
// is read first, then the picture is decoded for the size `shown_at` gives for its natural size, both
// by the DecodeService. A newer Show replaces the one under way; nothing here waits.
class FittedPicture : public QObject {
  Q_OBJECT

 public:
  using SizeRule = std::function<QSize(QSize natural)>;

  explicit FittedPicture(DecodeService& service, QObject* parent = nullptr);

  void Show(const QString& path, SizeRule shown_at);
  // The same for a file whose decoder the caller knows better than its name ("Obl.dat" is a JPEG).
  void Show(const QString& path, PictureKind kind, SizeRule shown_at);
  // The picture and its size are taken from the shared thumbnail cache when a thumbnail serves
  // (DecodeClient::UseThumbnailCache).
  void UseThumbnailCache(bool use) { client_.UseThumbnailCache(use); }
  // Drops the picture under way: no Ready follows for it.
  void Cancel();

 signals:
  // The picture of `path` at the size shown, or a null picture when the file cannot be decoded
  // (`natural_size` is then invalid, and `failure` says why when the file's look told it: a file
  // that is not there, for one).
  void Ready(const QString& path, const QImage& picture, QSize natural_size, const PictureFailure& failure);

 private:
  void Finish(const QImage& picture, QSize natural_size, const PictureFailure& failure = {});

  DecodeClient client_;
  QString path_;
  PictureKind kind_ = PictureKind::kUnknown;
  SizeRule shown_at_;
};

}  // namespace kadrion
