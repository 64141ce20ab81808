#pragma once

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QString>
#include <array>

namespace kadrion {

// The pictures shown in place of a file that cannot be shown: "Cant Open.jpg" for a still picture
// and "Cant Open.gif" (which may play) for one of a format that may animate (see MayAnimate), each with a
// twin of twice the pixels for a screen of a higher density. The program's own files are read off the
// interface thread at the first ask; the pictures built into the program stand in until then, and for a file
// that cannot be read. One set for every window, kept by the DecodeService.
class FallbackPictures : public QObject {
  Q_OBJECT

 public:
  struct Picture {
    QImage image;      // never null
    QByteArray bytes;  // the file's bytes, which an animated GIF plays from
  };

  explicit FallbackPictures(QObject* parent = nullptr);

  // The folder of "Cant Open.jpg", "Cant Open.gif" and their twins; empty: the built-in ones only.
  void SetFolder(const QString& folder);
  // The picture for a still picture or one that may animate, or its twin. The first ask starts
  // reading the files.
  const Picture& Of(bool animated, bool twice = false);

 signals:
  // The files were read: a picture shown from Of may have changed.
  void Read();

 private:
  using Set = std::array<std::array<Picture, 2>, 2>;  // by [animated][twice]
  Set pictures_;
  QString folder_;
  bool asked_ = false;
};

}  // namespace kadrion
