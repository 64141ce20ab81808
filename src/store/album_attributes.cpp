#include "store/album_attributes.h"

#include <optional>
#include <string>

#include "store/in_place_write.h"
#include "store/records.h"
#include "store/store_error.h"
#include "store/store_scanner.h"
#include "store/text255.h"

namespace kadrion {
namespace {

namespace fs = std::filesystem;

size_t FieldOffset(AlbumField field) {
  switch (field) {
    case AlbumField::kAlbumName:
      return kRecordNameAt;
    case AlbumField::kCoverFile:
      return kRecordCoverAt;
    case AlbumField::kBackgroundFile:
      return kRecordBackgroundAt;
    case AlbumField::kMusicFile:
      break;
  }
  return kRecordMusicAt;
}

std::uint64_t RecordOffset(std::int32_t key) {
  return kAlbumCountSize + kAlbumRecordSize * static_cast<std::uint64_t>(key - 1);
}

// `bytes` with the Text255 field at `at` holding `text` (at most 255 bytes), zero-padded.
std::string WithField(std::string bytes, size_t at, std::string_view text) {
  WriteText255(text, bytes.data() + at);
  return bytes;
}

// The header of the first entry with this key and number, as FindPicture finds it; nothing for
// a key or number below 1. The scanner stands on that entry afterwards.
const EntryHeader* FindEntry(StoreScanner& scanner, std::int32_t key, std::int32_t number) {
  if (key < 1 || number < 1) return nullptr;
  while (scanner.NextEntry()) {
    const EntryHeader& header = scanner.header();
    if (header.AlbumKey == key && header.PictureNumber == number) return &header;
  }
  return nullptr;
}

}  // namespace

AttributeStatus SetAlbumField(const fs::path& db, std::int32_t key, AlbumField field, std::string_view text,
                              const ReplaceOptions& options) {
  const std::string stored = EncodeStoredText(text);
  StoreScanner scanner(db);
  if (key < 1 || key > scanner.AlbumCount()) return AttributeStatus::kNoAlbum;
  const std::string old(scanner.RawAlbumRecord(key - 1));
  WriteInPlace(scanner, RecordOffset(key), old, WithField(old, FieldOffset(field), stored), options);
  return AttributeStatus::kWritten;
}

AttributeStatus SetAlbumFieldFromPicture(const fs::path& db, std::int32_t key, std::int32_t number,
                                         AlbumField field, const ReplaceOptions& options) {
  StoreScanner scanner(db);
  if (key < 1 || key > scanner.AlbumCount()) return AttributeStatus::kNoAlbum;
  const std::string old(scanner.RawAlbumRecord(key - 1));
  const EntryHeader* header = FindEntry(scanner, key, number);
  if (header == nullptr) return AttributeStatus::kNoPicture;
  const std::string_view file =
      CutAtZero(std::string_view(header->bytes.data() + kEntryFileNameAt, kText255Size));
  WriteInPlace(scanner, RecordOffset(key), old, WithField(old, FieldOffset(field), file), options);
  return AttributeStatus::kWritten;
}

AttributeStatus SetPictureSound(const fs::path& db, std::int32_t key, std::int32_t number,
                                std::string_view file, const ReplaceOptions& options) {
  const std::string stored = EncodeStoredText(file);
  StoreScanner scanner(db);
  scanner.AlbumCount();  // a damaged count is reported whatever the key and number
  const EntryHeader* header = FindEntry(scanner, key, number);
  if (header == nullptr) return AttributeStatus::kNoPicture;
  const std::string old(header->bytes.data(), header->bytes.size());
  WriteInPlace(scanner, header->offset, old, WithField(old, kEntrySoundFileAt, stored), options);
  return AttributeStatus::kWritten;
}

}  // namespace kadrion
