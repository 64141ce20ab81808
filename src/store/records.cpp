#include "store/records.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "common/cp1251.h"
#include "store/text255.h"

namespace kadrion {

std::int32_t GetInt32(const char* bytes) {
  const auto* b = reinterpret_cast<const unsigned char*>(bytes);
  const std::uint32_t value = static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
                              (static_cast<std::uint32_t>(b[2]) << 16) |
                              (static_cast<std::uint32_t>(b[3]) << 24);
  return static_cast<std::int32_t>(value);
}

void PutInt32(std::int32_t value, char* bytes) {
  const auto u = static_cast<std::uint32_t>(value);
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>((u >> (8 * i)) & 0xFF);
}

std::string_view CutAtZero(std::string_view bytes) {
  const size_t zero = bytes.find('\0');
  return zero == std::string_view::npos ? bytes : bytes.substr(0, zero);
}

std::string DecodeStoredText(std::string_view stored) { return Cp1251ToUtf8(CutAtZero(stored)); }

std::string DecodeText255(const char* field) {
  return DecodeStoredText(std::string_view(field, kText255Size));
}

void PutText255(std::string_view text, char* field) { WriteText255(EncodeStoredText(text), field); }

std::string PackAlbumRecord(const AlbumRecord& record) {
  std::string bytes(kAlbumRecordSize, '\0');
  PutInt32(record.AlbumKey, bytes.data() + kRecordKeyAt);
  PutText255(record.AlbumName, bytes.data() + kRecordNameAt);
  PutText255(record.CoverFile, bytes.data() + kRecordCoverAt);
  PutText255(record.BackgroundFile, bytes.data() + kRecordBackgroundAt);
  PutText255(record.MusicFile, bytes.data() + kRecordMusicAt);
  return bytes;
}

AlbumRecord UnpackAlbumRecord(std::string_view bytes) {
  if (bytes.size() != kAlbumRecordSize) throw std::length_error("an album record is 1024 bytes");
  AlbumRecord record;
  record.AlbumKey = GetInt32(bytes.data() + kRecordKeyAt);
  record.AlbumName = DecodeText255(bytes.data() + kRecordNameAt);
  record.CoverFile = DecodeText255(bytes.data() + kRecordCoverAt);
  record.BackgroundFile = DecodeText255(bytes.data() + kRecordBackgroundAt);
  record.MusicFile = DecodeText255(bytes.data() + kRecordMusicAt);
  return record;
}

std::string PackPhotoEntry(const PhotoEntry& entry) {
  const std::string title = EncodeStoredText(entry.Title);
  const std::string date = EncodeStoredText(entry.Date);
  const std::string description = EncodeStoredText(entry.Description);
  std::string bytes(kEntryHeaderSize, '\0');
  char* h = bytes.data();
  PutInt32(entry.AlbumKey, h + kEntryKeyAt);
  PutText255(entry.FileName, h + kEntryFileNameAt);
  h[kEntryReserved259At] = static_cast<char>(entry.Reserved259);
  PutInt32(entry.PictureNumber, h + kEntryNumberAt);
  PutInt32(static_cast<std::int32_t>(title.size()), h + kEntryTitleLengthAt);
  PutInt32(static_cast<std::int32_t>(date.size()), h + kEntryDateLengthAt);
  PutInt32(static_cast<std::int32_t>(description.size()), h + kEntryDescriptionLengthAt);
  PutText255(entry.SoundFile, h + kEntrySoundFileAt);
  h[kEntryReserved531At] = static_cast<char>(entry.Reserved531);
  bytes += title;
  bytes += date;
  bytes += description;
  return bytes;
}

PhotoEntry UnpackPhotoEntry(std::string_view header, std::string_view title, std::string_view date,
                            std::string_view description) {
  if (header.size() != kEntryHeaderSize) throw std::length_error("an entry header is 532 bytes");
  const char* h = header.data();
  PhotoEntry entry;
  entry.AlbumKey = GetInt32(h + kEntryKeyAt);
  entry.FileName = DecodeText255(h + kEntryFileNameAt);
  entry.Reserved259 = static_cast<std::uint8_t>(h[kEntryReserved259At]);
  entry.PictureNumber = GetInt32(h + kEntryNumberAt);
  entry.TitleLength = GetInt32(h + kEntryTitleLengthAt);
  entry.DateLength = GetInt32(h + kEntryDateLengthAt);
  entry.DescriptionLength = GetInt32(h + kEntryDescriptionLengthAt);
  entry.SoundFile = DecodeText255(h + kEntrySoundFileAt);
  entry.Reserved531 = static_cast<std::uint8_t>(h[kEntryReserved531At]);
  entry.Title = DecodeStoredText(title);
  entry.Date = DecodeStoredText(date);
  entry.Description = DecodeStoredText(description);
  return entry;
}

std::string PackDatabase(const std::vector<AlbumRecord>& records, const std::vector<PhotoEntry>& entries) {
  std::string bytes(kAlbumCountSize, '\0');
  PutInt32(static_cast<std::int32_t>(records.size()), bytes.data());
  for (const AlbumRecord& record : records) bytes += PackAlbumRecord(record);
  for (const PhotoEntry& entry : entries) bytes += PackPhotoEntry(entry);
  return bytes;
}

}  // namespace kadrion
