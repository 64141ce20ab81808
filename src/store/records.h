#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kadrion {

// Byte layout of "Photos.dat": a 4-byte album count, the 1024-byte album records, then the
// picture entries (a 532-byte header and three texts each) up to the end of the file. All
// integers are 32-bit signed little-endian; all texts are Windows-1251 on disk.
inline constexpr std::uint64_t kAlbumCountSize = 4;
inline constexpr std::uint64_t kAlbumRecordSize = 1024;
inline constexpr std::uint64_t kEntryHeaderSize = 532;
inline constexpr std::int32_t kMaxTextLength = 255;

// Field offsets inside an album record.
inline constexpr size_t kRecordKeyAt = 0;
inline constexpr size_t kRecordNameAt = 4;
inline constexpr size_t kRecordCoverAt = 259;
inline constexpr size_t kRecordBackgroundAt = 514;
inline constexpr size_t kRecordMusicAt = 769;

// Field offsets inside an entry header.
inline constexpr size_t kEntryKeyAt = 0;
inline constexpr size_t kEntryFileNameAt = 4;
inline constexpr size_t kEntryReserved259At = 259;
inline constexpr size_t kEntryNumberAt = 260;
inline constexpr size_t kEntryTitleLengthAt = 264;
inline constexpr size_t kEntryDateLengthAt = 268;
inline constexpr size_t kEntryDescriptionLengthAt = 272;
inline constexpr size_t kEntrySoundFileAt = 276;
inline constexpr size_t kEntryReserved531At = 531;

// One album: its record in the file, texts in UTF-8.
struct AlbumRecord {
  std::int32_t AlbumKey = 0;
  std::string AlbumName;
  std::string CoverFile;
  std::string BackgroundFile;
  std::string MusicFile;

  bool operator==(const AlbumRecord&) const = default;
};

// One picture entry, texts in UTF-8. Unpacking fills the three lengths as the file gives
// them (raw byte counts, zero tails included) and cuts each text at its first zero byte;
// packing ignores the lengths and writes each text's own encoded length.
struct PhotoEntry {
  std::int32_t AlbumKey = 0;
  std::string FileName;
  std::uint8_t Reserved259 = 0;  // written 0 for new entries, carried along otherwise
  std::int32_t PictureNumber = 0;
  std::int32_t TitleLength = 0;
  std::int32_t DateLength = 0;
  std::int32_t DescriptionLength = 0;
  std::string SoundFile;
  std::uint8_t Reserved531 = 0;
  std::string Title;
  std::string Date;
  std::string Description;

  bool operator==(const PhotoEntry&) const = default;
};

// The little-endian int32 at `bytes` (which must hold at least 4 bytes).
std::int32_t GetInt32(const char* bytes);

// Writes `value` as 4 little-endian bytes at `bytes`.
void PutInt32(std::int32_t value, char* bytes);

// The bytes before the first zero byte (all of them when there is none).
std::string_view CutAtZero(std::string_view bytes);

// The UTF-8 text of stored bytes: those before the first zero byte, read as Windows-1251.
std::string DecodeStoredText(std::string_view stored);
// The UTF-8 text of a 255-byte field, read as ReadText255 reads it.
std::string DecodeText255(const char* field);

// Writes the UTF-8 `text` into the 255-byte field at `field`, zero-padded; throws TextError (and
// leaves the field as it was) when the database cannot hold it.
void PutText255(std::string_view text, char* field);

// The 1024 bytes of a record; throws TextError when a text cannot be stored.
std::string PackAlbumRecord(const AlbumRecord& record);

// The record held by `bytes` (exactly kAlbumRecordSize of them; std::length_error otherwise).
AlbumRecord UnpackAlbumRecord(std::string_view bytes);

// The 532-byte header followed by the three texts; throws TextError when a text cannot be stored.
std::string PackPhotoEntry(const PhotoEntry& entry);

// The entry held by a 532-byte header and its three raw texts (std::length_error for a wrong size).
PhotoEntry UnpackPhotoEntry(std::string_view header, std::string_view title, std::string_view date,
                            std::string_view description);

// A whole database: the count of `records`, the records in order, then the entries in order.
// Throws TextError when a text cannot be stored.
std::string PackDatabase(const std::vector<AlbumRecord>& records, const std::vector<PhotoEntry>& entries);

}  // namespace kadrion
