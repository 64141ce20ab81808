#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QString>
#include <cstdint>
#include <string>
#include <vector>

#include "store/records.h"

namespace kadrion::web_fixture {

// The payload of an APP1 segment: upright-turning orientation 6, a camera model and a GPS
// latitude, little-endian TIFF.
inline QByteArray CameraExif() {
  QByteArray b("Exif\0\0", 6);
  const auto u16 = [&](int v) { b.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF)); };
  const auto u32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.append(char((v >> (8 * i)) & 0xFF));
  };
  b.append("II*\0", 4);
  u32(8);
  u16(3);                                 // IFD0: three entries
  u16(0x0110), u16(2), u32(11), u32(50);  // Model, ASCII, at 50
  u16(0x0112), u16(3), u32(1), u16(6), u16(0);
  u16(0x8825), u16(4), u32(1), u32(62);  // the GPS IFD at 62
  u32(0);
  b.append("KadrionCam\0\0", 12);  // 50..61
  u16(2);
  u16(0x0001), u16(2), u32(2), b.append("N\0\0\0", 4);
  u16(0x0002), u16(5), u32(3), u32(92);
  u32(0);
  for (std::uint32_t v : {55u, 1u, 45u, 1u, 12u, 1u}) u32(v);
  return b;
}

// A JPEG of `size` with a diagonal of colours, and `exif` as its APP1 segment when given.
inline QByteArray Jpeg(QSize size, int seed, const QByteArray& exif = {}) {
  QImage image(size, QImage::Format_RGB32);
  QPainter painter(&image);
  QLinearGradient gradient(0, 0, size.width(), size.height());
  gradient.setColorAt(0, QColor::fromHsv((seed * 37) % 360, 200, 220));
  gradient.setColorAt(1, QColor::fromHsv((seed * 37 + 120) % 360, 160, 90));
  painter.fillRect(image.rect(), gradient);
  painter.setPen(Qt::white);
  painter.drawEllipse(
      image.rect().adjusted(size.width() / 4, size.height() / 4, -size.width() / 4, -size.height() / 4));
  painter.end();
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPG", 90);
  if (!exif.isEmpty()) {
    QByteArray segment("\xFF\xE1", 2);
    const int length = static_cast<int>(exif.size()) + 2;
    segment.append(char(length >> 8)).append(char(length & 0xFF)).append(exif);
    bytes.insert(2, segment);
  }
  return bytes;
}

// A short silent WAV.
inline QByteArray Wav() {
  QByteArray b("RIFF", 4);
  const auto u32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.append(char((v >> (8 * i)) & 0xFF));
  };
  const auto u16 = [&](int v) { b.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF)); };
  const std::uint32_t samples = 800;
  u32(36 + samples * 2);
  b.append("WAVEfmt ", 8);
  u32(16), u16(1), u16(1), u32(8000), u32(16000), u16(2), u16(16);
  b.append("data", 4);
  u32(samples * 2);
  b.append(QByteArray(samples * 2, '\0'));
  return b;
}

inline bool Write(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// A program folder with "Photos.dat" of two albums: "Семья <&>" with `count` pictures of `size`
// (the first turned by EXIF with a camera and a place, the second with a sound and hostile
// captions), a background and music; and "Пустой" without pictures. The pictures lie in
// folder/photos.
inline void MakeProgramFolder(const QString& folder, int count, QSize size = {640, 480}) {
  const QString photos = folder + "/photos/";
  std::vector<PhotoEntry> entries;
  for (int i = 1; i <= count; ++i) {
    const QString name = photos + QStringLiteral("IMG_%1.jpg").arg(i, 4, 10, QChar('0'));
    Write(name, Jpeg(size, i, i == 1 ? CameraExif() : QByteArray()));
    PhotoEntry entry;
    entry.AlbumKey = 1;
    entry.PictureNumber = i;
    entry.FileName = name.toStdString();
    entry.Title = "Снимок номер " + std::to_string(i);
    entry.Date = std::string("0") + static_cast<char>('1' + i % 9) + ".05.2004";
    entry.Description = "Описание " + std::to_string(i) + " — у моря";
    if (i == 2) {
      entry.Title = "<script>alert(1)</script>";
      entry.Description = "\"><img src=x onerror=alert(2)> & 'кавычки'";
      entry.SoundFile = (photos + "sound.wav").toStdString();
    }
    if (i == 3) entry.Title = "";
    entries.push_back(entry);
  }
  Write(photos + "sound.wav", Wav());
  Write(photos + "music.wav", Wav());
  Write(photos + "fon.jpg", Jpeg({64, 64}, 99));
  std::vector<AlbumRecord> records{
      {1, "Семья <&>", "", (photos + "fon.jpg").toStdString(), (photos + "music.wav").toStdString()},
      {2, "Пустой", "", "", ""}};
  Write(folder + "/Photos.dat", QByteArray::fromStdString(PackDatabase(records, entries)));
  Write(folder + "/PhotoOptions.ini", "[Settings]\r\nVersion=3.0\r\n");
}

}  // namespace kadrion::web_fixture
