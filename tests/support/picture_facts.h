#pragma once

#include <QImage>

#include "dialogs/picture_properties.h"

namespace kadrion::test {

// The facts of a 300 x 200 photo of 20 KB, as the properties window shows them.
inline PictureFacts SomeFacts() {
  PictureFacts facts;
  facts.path = QStringLiteral("/home/anna/Фото/море/закат.jpg");
  facts.name = QStringLiteral("закат.jpg");
  facts.natural_size = QSize(300, 200);
  facts.bytes = 20480;
  facts.picture = QImage(100, 67, QImage::Format_RGB32);
  facts.picture.fill(Qt::red);
  return facts;
}

}  // namespace kadrion::test
