/*
 * Concatenates fixed-width fields into record and entry byte strings that tests write to disk with
 * WriteBytes. Int32 and Field255 encode single fields, and Record, Header and Entry join them in a
 * fixed order. Entry derives its header lengths from the texts it appends.
 */
#pragma once

// Builds small databases byte by byte for the store's tests.

#include <QFile>
#include <QString>
#include <QTest>
#include <cstdint>
#include <string>

#include "store/records.h"
#include "store/text255.h"

namespace kadrion::fixture {

inline std::string Int32(std::int32_t value) {
  std::string bytes(4, '\0');
  PutInt32(value, bytes.data());
  return bytes;
}

inline std::string Field255(const std::string& bytes) {
  Text255 field;
  WriteText255(bytes, field);
  // Copies all field.size() bytes with an explicit length, so embedded zero bytes survive.
  return std::string(field.data(), field.size());
}

inline std::string Record(std::int32_t key, const std::string& name, const std::string& cover = {}) {
  // A record is the key, name and cover, then two further fields that are always empty.
  return Int32(key) + Field255(name) + Field255(cover) + Field255({}) + Field255({});
}

// An entry header with the lengths given, whatever texts follow it.
inline std::string Header(std::int32_t key, std::int32_t number, std::int32_t title_length,
                          std::int32_t date_length, std::int32_t description_length,
                          const std::string& file = "/p.jpg", const std::string& sound = {}) {
  // A single zero byte follows the file field and another follows the sound field.
  return Int32(key) + Field255(file) + std::string(1, '\0') + Int32(number) + Int32(title_length) +
         Int32(date_length) + Int32(description_length) + Field255(sound) + std::string(1, '\0');
}

// A whole entry whose lengths are those of the raw texts given.
inline std::string Entry(std::int32_t key, std::int32_t number, const std::string& file = "/p.jpg",
                         const std::string& title = {}, const std::string& date = {},
                         const std::string& description = {}, const std::string& sound = {}) {
  // For title "ab" and empty date, the lengths are 2 and 0, and "ab" follows the header directly.
  return Header(key, number, static_cast<std::int32_t>(title.size()), static_cast<std::int32_t>(date.size()),
                static_cast<std::int32_t>(description.size()), file, sound) +
         title + date + description;
}

inline void WriteBytes(const QString& path, const std::string& bytes) {
  QFile file(path);
  QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
  // A short write fails the comparison, and Qt's test macros return only from this helper, not
  // from the calling test.
  QCOMPARE(file.write(bytes.data(), static_cast<qint64>(bytes.size())), static_cast<qint64>(bytes.size()));
}

}  // namespace kadrion::fixture
