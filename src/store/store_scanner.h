#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "store/records.h"

namespace kadrion {

// The fixed part of the entry a scan stands on. The three lengths are known to lie in
// 0..255 and the texts to lie inside the file.
struct EntryHeader {
  std::uint64_t offset = 0;  // byte offset of the header in the file
  std::int32_t AlbumKey = 0;
  std::int32_t PictureNumber = 0;
  std::int32_t TitleLength = 0;
  std::int32_t DateLength = 0;
  std::int32_t DescriptionLength = 0;
  std::array<char, kEntryHeaderSize> bytes{};  // the header as stored

  std::uint64_t TextsSize() const {
    return static_cast<std::uint64_t>(TitleLength) + static_cast<std::uint64_t>(DateLength) +
           static_cast<std::uint64_t>(DescriptionLength);
  }
};

// The three texts of an entry exactly as stored: Windows-1251, zero tails included.
struct RawEntryTexts {
  std::string Title;
  std::string Date;
  std::string Description;
};

// Reads "Photos.dat" from its own buffer and checks every count and length before using it;
// damage and failed reads throw StoreError naming the file and the byte. Every reader of the
// store walks the file through this class: the album count, records by position, then the
// entries one after another, reading or skipping their texts.
class StoreScanner {
 public:
  static constexpr size_t kBufferSize = 256 * 1024;

  // Opens the database for reading; StoreError (kCannotOpen) when it cannot.
  explicit StoreScanner(std::filesystem::path file);
  // Opens the database, or gives nothing when no file exists there; other failures throw.
  static std::optional<StoreScanner> OpenIfPresent(const std::filesystem::path& file);
  // How many times this process opened a database for reading, for benchmarks.
  static std::uint64_t ScansStarted();

  ~StoreScanner();
  StoreScanner(StoreScanner&& other) noexcept;
  StoreScanner& operator=(StoreScanner&& other) noexcept;
  StoreScanner(const StoreScanner&) = delete;
  StoreScanner& operator=(const StoreScanner&) = delete;

  const std::filesystem::path& file() const { return file_; }
  // The size of the file when it was opened.
  std::uint64_t size() const { return size_; }

  // The album count, read on first use and checked against the size of the file.
  std::int32_t AlbumCount();
  // Byte offset of the first entry: 4 + 1024 * AlbumCount().
  std::uint64_t EntriesOffset();
  // Records are read before the entries (std::logic_error afterwards), in any order.
  // The key of record `index`; std::out_of_range unless 0 <= index < AlbumCount().
  std::int32_t ReadAlbumKey(std::int32_t index);
  // Record `index` with its texts in UTF-8; std::out_of_range unless 0 <= index < AlbumCount().
  AlbumRecord ReadAlbumRecord(std::int32_t index);
  // The 1024 bytes of record `index` as stored, valid until the scanner is used again.
  std::string_view RawAlbumRecord(std::int32_t index);

  // Moves to the next entry (the first one on the first call), passing over the texts of the
  // entry before unless they were read; false at the clean end of the file.
  bool NextEntry();
  // The entry NextEntry() stands on.
  const EntryHeader& header() const { return header_; }
  // The current entry's texts as stored; once per entry, and not after SkipTexts().
  RawEntryTexts ReadRawTexts();
  // The current entry's three texts as stored, one after another, valid until the scanner is
  // used again; once per entry, and not after SkipTexts(). Lets a copy pass texts on unparsed.
  std::string_view RawTextBytes();
  // The current entry with its texts in UTF-8; once per entry, and not after SkipTexts().
  PhotoEntry ReadEntry();
  // Passes over the current entry's texts without reading them.
  void SkipTexts();

 private:
  enum class Stage { kRecords, kTexts, kNextHeader, kEnd };

  StoreScanner(int fd, std::filesystem::path file);
  void Close();
  [[noreturn]] void Damaged(std::uint64_t at, const std::string& problem) const;
  std::uint64_t Position() const { return base_ + pos_; }
  void Seek(std::uint64_t offset);
  // Makes up to `n` (<= kBufferSize) bytes available at the position; fewer only at the end of the file.
  size_t Ensure(size_t n);
  void Refill();
  const char* ReadRecordBytes(std::int32_t index);
  void CheckHeader();

  int fd_ = -1;
  std::filesystem::path file_;
  std::uint64_t size_ = 0;
  std::unique_ptr<char[]> buffer_;
  std::uint64_t base_ = 0;  // file offset of buffer_[0]
  size_t len_ = 0;          // valid bytes in buffer_
  size_t pos_ = 0;          // position within buffer_
  std::optional<std::int32_t> album_count_;
  Stage stage_ = Stage::kRecords;
  EntryHeader header_;
};

}  // namespace kadrion
