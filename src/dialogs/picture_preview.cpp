#include "dialogs/picture_preview.h"

#include <QLabel>
#include <QPixmap>

#include "dialogs/file_chooser_dialog.h"
#include "picture/fitted_picture.h"

namespace kadrion {

void AttachPicturePreview(FileChooserDialog& dialog, QLabel* preview, DecodeService& decoder) {
  auto* picture = new FittedPicture(decoder, preview);
  QObject::connect(&dialog, &FileChooserDialog::CurrentFileChanged, picture,
                   [picture, preview](const QString& path) {
                     preview->clear();
                     picture->Show(path, [bounds = preview->contentsRect().size()](QSize natural) {
                       return natural.scaled(bounds, Qt::KeepAspectRatio);
                     });
                   });
  QObject::connect(picture, &FittedPicture::Ready, preview,
                   [preview](const QString&, const QImage& image, QSize) {
                     if (!image.isNull()) preview->setPixmap(QPixmap::fromImage(image));
                   });
}

}  // namespace kadrion
