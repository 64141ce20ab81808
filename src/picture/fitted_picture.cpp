#include "picture/fitted_picture.h"

#include <utility>

#include "picture/picture_decoder.h"

namespace kadrion {

FittedPicture::FittedPicture(DecodeService& service, QObject* parent) : QObject(parent), client_(service) {
  connect(&client_, &DecodeClient::FactsReady, this, [this](int, const FileFacts& facts) {
    if (path_.isEmpty()) return;
    const QSize natural = facts.natural_size;
    const bool failed = !natural.isValid();
    const QSize shown = failed ? QSize() : shown_at_(natural);
    if (shown.isEmpty()) {
      Finish(QImage(), failed ? QSize() : natural, facts.failure);
      return;
    }
    client_.Request(0, path_, kind_, shown, DecodeClient::kUrgent);
  });
  connect(&client_, &DecodeClient::Ready, this, [this](int, const QImage& image, QSize natural, bool failed) {
    if (path_.isEmpty()) return;
    if (failed) {
      Finish(QImage(), QSize(), PictureFailure{PictureFailureReason::kDamaged});
      return;
    }
    // A larger picture kept from before answers too: it is brought to the size shown.
    const QSize shown = shown_at_(natural);
    Finish(image.size() == shown ? image : StretchSmooth(image, shown), natural);
  });
}

void FittedPicture::Show(const QString& path, SizeRule shown_at) {
  Show(path, KindOf(path), std::move(shown_at));
}

void FittedPicture::Show(const QString& path, PictureKind kind, SizeRule shown_at) {
  Cancel();
  if (path.isEmpty()) return;
  path_ = path;
  kind_ = kind;
  shown_at_ = std::move(shown_at);
  client_.AskFacts(0, path_, kind_, DecodeClient::kUrgent);
}

void FittedPicture::Cancel() {
  client_.CancelAll();
  path_.clear();
}

void FittedPicture::Finish(const QImage& picture, QSize natural_size, const PictureFailure& failure) {
  const QString path = std::exchange(path_, QString());
  emit Ready(path, picture, natural_size, failure);
}

}  // namespace kadrion
