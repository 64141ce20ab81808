#include "dialogs/picture_preview.h"

#include <QLabel>
#include <QPixmap>

#include "dialogs/file_chooser_dialog.h"
#include "picture/device_pixels.h"
#include "picture/fitted_picture.h"

namespace kadrion {

void AttachPicturePreview(FileChooserDialog& dialog, QLabel* preview, DecodeService& decoder) {
  auto* picture = new FittedPicture(decoder, preview);
  // Decoded for the screen's own pixels, so that a screen of a higher density shows it sharp.
  QObject::connect(
      &dialog, &FileChooserDialog::CurrentFileChanged, picture, [picture, preview](const QString& path) {
        preview->clear();
        const QSize bounds = DevicePixels(preview->contentsRect().size(), preview->devicePixelRatioF());
        picture->Show(path, [bounds](QSize natural) { return natural.scaled(bounds, Qt::KeepAspectRatio); });
      });
  QObject::connect(picture, &FittedPicture::Ready, preview,
                   [preview](const QString&, const QImage& image, QSize) {
                     if (image.isNull()) return;
                     QPixmap shown = QPixmap::fromImage(image);
                     shown.setDevicePixelRatio(preview->devicePixelRatioF());
                     preview->setPixmap(shown);
                   });
}

}  // namespace kadrion
