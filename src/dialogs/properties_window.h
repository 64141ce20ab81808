#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>
#include <cstdint>

#include "widgets/themed_dialog.h"

class QLabel;
class QPushButton;

namespace kadrion {

struct WindowTheme;

// What the properties window shows of one picture.
struct PictureFacts {
  QString path;
  QString name;           // the cell's file-name label
  QSize natural_size;     // what the cell shows: the fallback picture's size for a file that failed
  int64_t bytes = 0;      // the file's length
  QImage picture;         // the still picture, already PropertiesPictureSize; null for an animation or
                          // while it is still being decoded (SetPicture brings it)
  bool animated = false;  // an animated GIF: played from `animation` instead
  QByteArray animation;   // the GIF's file, read off the interface thread; empty while it is still
                          // being read (SetAnimation brings it)
};

// "Свойства" (TForm9): the picture small, its size in pixels and in bytes and its path. Shown
// without blocking the main window, always on top; it deletes itself when closed.
class PropertiesWindow : public ThemedDialog {
  Q_OBJECT

 public:
  PropertiesWindow(const PictureFacts& facts, const WindowTheme& theme, QWidget* parent = nullptr);

  // The still picture, once it is decoded at the size shown.
  void SetPicture(const QImage& picture);
  // The animation, played from its file's bytes once they are read.
  void SetAnimation(const QByteArray& bytes);

  QLabel* PictureLabel() const { return picture_; }
  QLabel* PathLabel() const { return path_label_; }
  QLabel* DimensionsLabel() const { return dimensions_label_; }
  QLabel* SizeLabel() const { return size_label_; }

 private:
  QLabel* picture_ = nullptr;
  QSize shown_;
  QLabel* path_label_ = nullptr;
  QLabel* dimensions_label_ = nullptr;
  QLabel* size_label_ = nullptr;
};

}  // namespace kadrion
