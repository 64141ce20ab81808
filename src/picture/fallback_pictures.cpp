#include "picture/fallback_pictures.h"

#include <QFile>

#include "assets/asset_path.h"
#include "common/off_thread.h"
#include "common/path_text_qt.h"
#include "picture/animation_reader.h"
#include "picture/picture_decoder.h"

namespace kadrion {

namespace {

QString FileName(bool gif, bool twice) {
  const QString name = gif ? QStringLiteral("Cant Open.gif") : QStringLiteral("Cant Open.jpg");
  return twice ? TwiceTheDensity(name) : name;
}

// The built-in picture: a resource, in memory.
FallbackPictures::Picture BuiltIn(bool gif, bool twice) {
  const QString path = AssetPath(gif ? "cant_open.gif" : "cant_open.jpg", twice ? 2.0 : 1.0);
  QFile file(path);
  FallbackPictures::Picture picture;
  if (file.open(QIODevice::ReadOnly)) picture.bytes = file.readAll();
  picture.image = QImage(path);
  return picture;
}

}  // namespace

FallbackPictures::FallbackPictures(QObject* parent) : QObject(parent) {
  for (const bool gif : {false, true}) {
    for (const bool twice : {false, true}) pictures_[gif][twice] = BuiltIn(gif, twice);
  }
}

void FallbackPictures::SetFolder(const QString& folder) { folder_ = folder; }

const FallbackPictures::Picture& FallbackPictures::Of(bool animated, bool twice) {
  if (!asked_ && !folder_.isEmpty()) {
    asked_ = true;
    RunOffThread(
        this,
        [folder = folder_, pictures = pictures_]() mutable {
          for (const bool gif : {false, true}) {
            for (const bool twice : {false, true}) {
              const QString path = folder + '/' + FileName(gif, twice);
              const DecodeResult decoded = DecodePicture(path);
              if (!decoded.ok()) continue;
              pictures[gif][twice].image = decoded.image;
              // A still picture is shown from its image; a GIF plays from its bytes.
              pictures[gif][twice].bytes = gif ? ReadAnimationBytes(path) : QByteArray();
            }
          }
          return pictures;
        },
        [this](const Set& pictures) {
          pictures_ = pictures;
          emit Read();
        });
  }
  return pictures_[animated][twice];
}

}  // namespace kadrion
