#include "store/store_scanner.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "common/system_error_text.h"
#include "store/store_error.h"

namespace kadrion {
namespace {

std::string Bytes(std::uint64_t n) { return std::to_string(n) + " байт"; }

// Scans begun in this process, for benchmarks: a statistic, never a decision.
std::atomic<std::uint64_t> scans_started{0};

int OpenForReading(const std::filesystem::path& file) {
  scans_started.fetch_add(1, std::memory_order_relaxed);
  int fd;
  do {
    fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

}  // namespace

std::uint64_t StoreScanner::ScansStarted() { return scans_started.load(std::memory_order_relaxed); }

StoreScanner::StoreScanner(std::filesystem::path file) : StoreScanner(OpenForReading(file), file) {}

StoreScanner::StoreScanner(int fd, std::filesystem::path file) : fd_(fd), file_(std::move(file)) {
  if (fd_ < 0) throw StoreError(StoreError::Kind::kCannotOpen, file_, std::nullopt, SystemErrorText(errno));
  struct stat st;
  if (::fstat(fd_, &st) != 0) {
    const int err = errno;
    Close();
    throw StoreError(StoreError::Kind::kCannotOpen, file_, std::nullopt, SystemErrorText(err));
  }
  if (!S_ISREG(st.st_mode)) {
    Close();
    throw StoreError(StoreError::Kind::kCannotOpen, file_, std::nullopt, "это не обычный файл");
  }
  size_ = static_cast<std::uint64_t>(st.st_size);
  // Not zero-filled: only bytes read from the file are ever looked at.
  buffer_.reset(new char[kBufferSize]);
}

std::optional<StoreScanner> StoreScanner::OpenIfPresent(const std::filesystem::path& file) {
  const int fd = OpenForReading(file);
  // No file there, or a path through something that is not a folder: either way no store.
  if (fd < 0 && (errno == ENOENT || errno == ENOTDIR)) return std::nullopt;
  return StoreScanner(fd, file);
}

StoreScanner::~StoreScanner() { Close(); }

StoreScanner::StoreScanner(StoreScanner&& other) noexcept { *this = std::move(other); }

StoreScanner& StoreScanner::operator=(StoreScanner&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = other.fd_;
    other.fd_ = -1;
    file_ = std::move(other.file_);
    size_ = other.size_;
    buffer_ = std::move(other.buffer_);
    base_ = other.base_;
    len_ = other.len_;
    pos_ = other.pos_;
    album_count_ = other.album_count_;
    stage_ = other.stage_;
    header_ = other.header_;
  }
  return *this;
}

void StoreScanner::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

void StoreScanner::Damaged(std::uint64_t at, const std::string& problem) const {
  throw StoreError(StoreError::Kind::kDamaged, file_, at, problem);
}

void StoreScanner::Seek(std::uint64_t offset) {
  if (offset >= base_ && offset - base_ <= len_) {
    pos_ = static_cast<size_t>(offset - base_);
  } else {
    base_ = offset;
    len_ = 0;
    pos_ = 0;
  }
}

void StoreScanner::Refill() {
  const size_t rest = len_ - pos_;
  if (rest > 0 && pos_ > 0) std::memmove(buffer_.get(), buffer_.get() + pos_, rest);
  base_ += pos_;
  pos_ = 0;
  len_ = rest;
  while (len_ < kBufferSize) {
    const ssize_t got =
        ::pread(fd_, buffer_.get() + len_, kBufferSize - len_, static_cast<off_t>(base_ + len_));
    if (got < 0) {
      if (errno == EINTR) continue;
      throw StoreError(StoreError::Kind::kReadFailed, file_, base_ + len_, SystemErrorText(errno));
    }
    if (got == 0) break;
    len_ += static_cast<size_t>(got);
  }
}

size_t StoreScanner::Ensure(size_t n) {
  if (len_ - pos_ < n) Refill();
  return std::min(n, len_ - pos_);
}

std::int32_t StoreScanner::AlbumCount() {
  if (album_count_) return *album_count_;
  // An empty file holds no album and nothing else: it is an empty store, not a damaged one.
  if (size_ == 0) {
    album_count_ = 0;
    return 0;
  }
  Seek(0);
  const size_t got = Ensure(kAlbumCountSize);
  if (got < kAlbumCountSize) {
    Damaged(0, "файл обрывается внутри числа альбомов (" + std::to_string(got) + " из 4 байт)");
  }
  const std::int32_t count = GetInt32(buffer_.get() + pos_);
  if (count < 0) Damaged(0, "число альбомов " + std::to_string(count) + " меньше нуля");
  const std::uint64_t needed = kAlbumCountSize + kAlbumRecordSize * static_cast<std::uint64_t>(count);
  if (needed > size_) {
    Damaged(0, "для числа альбомов " + std::to_string(count) + " нужно " + Bytes(needed) +
                   ", а в файле только " + Bytes(size_));
  }
  album_count_ = count;
  return count;
}

std::uint64_t StoreScanner::EntriesOffset() {
  return kAlbumCountSize + kAlbumRecordSize * static_cast<std::uint64_t>(AlbumCount());
}

const char* StoreScanner::ReadRecordBytes(std::int32_t index) {
  if (stage_ != Stage::kRecords) throw std::logic_error("album records are read before the entries");
  if (index < 0 || index >= AlbumCount()) {
    throw std::out_of_range("album index " + std::to_string(index) + " outside 0.." +
                            std::to_string(AlbumCount() - 1));
  }
  const std::uint64_t at = kAlbumCountSize + kAlbumRecordSize * static_cast<std::uint64_t>(index);
  Seek(at);
  const size_t got = Ensure(kAlbumRecordSize);
  // The count was checked against the size, so only a file cut while we read it gets here.
  if (got < kAlbumRecordSize) {
    Damaged(at, "файл обрывается внутри альбома " + std::to_string(index) + " (" + std::to_string(got) +
                    " из 1024 байт)");
  }
  return buffer_.get() + pos_;
}

std::int32_t StoreScanner::ReadAlbumKey(std::int32_t index) {
  return GetInt32(ReadRecordBytes(index) + kRecordKeyAt);
}

std::string_view StoreScanner::RawAlbumRecord(std::int32_t index) {
  return std::string_view(ReadRecordBytes(index), kAlbumRecordSize);
}

AlbumRecord StoreScanner::ReadAlbumRecord(std::int32_t index) {
  return UnpackAlbumRecord(std::string_view(ReadRecordBytes(index), kAlbumRecordSize));
}

bool StoreScanner::NextEntry() {
  switch (stage_) {
    case Stage::kRecords:
      Seek(EntriesOffset());
      break;
    case Stage::kTexts:
      SkipTexts();
      break;
    case Stage::kNextHeader:
      break;
    case Stage::kEnd:
      return false;
  }
  const std::uint64_t at = Position();
  const size_t got = Ensure(kEntryHeaderSize);
  if (got == 0) {
    stage_ = Stage::kEnd;
    return false;
  }
  if (got < kEntryHeaderSize) {
    Damaged(at, "файл обрывается в начале записи (" + std::to_string(got) + " из 532 байт)");
  }
  std::memcpy(header_.bytes.data(), buffer_.get() + pos_, kEntryHeaderSize);
  pos_ += kEntryHeaderSize;
  header_.offset = at;
  const char* h = header_.bytes.data();
  header_.AlbumKey = GetInt32(h + kEntryKeyAt);
  header_.PictureNumber = GetInt32(h + kEntryNumberAt);
  header_.TitleLength = GetInt32(h + kEntryTitleLengthAt);
  header_.DateLength = GetInt32(h + kEntryDateLengthAt);
  header_.DescriptionLength = GetInt32(h + kEntryDescriptionLengthAt);
  CheckHeader();
  stage_ = Stage::kTexts;
  return true;
}

void StoreScanner::CheckHeader() {
  struct Text {
    const char* name;
    std::int32_t length;
    size_t field_at;
  };
  // Names in the genitive, as the messages use them.
  const Text texts[] = {{"заголовка", header_.TitleLength, kEntryTitleLengthAt},
                        {"даты", header_.DateLength, kEntryDateLengthAt},
                        {"описания", header_.DescriptionLength, kEntryDescriptionLengthAt}};
  // Built only when something is wrong: this runs for every entry of every scan.
  auto entry = [this] { return "записи на байте " + std::to_string(header_.offset); };
  for (const Text& t : texts) {
    if (t.length < 0 || t.length > kMaxTextLength) {
      Damaged(header_.offset + t.field_at, "длина " + std::string(t.name) + " " + std::to_string(t.length) +
                                               " у " + entry() + " вне пределов 0..255");
    }
  }
  std::uint64_t text_at = header_.offset + kEntryHeaderSize;
  for (const Text& t : texts) {
    const std::uint64_t end = text_at + static_cast<std::uint64_t>(t.length);
    if (end > size_) {
      Damaged(text_at, "файл обрывается внутри " + std::string(t.name) + " " + entry() + " (" +
                           std::to_string(size_ - text_at) + " из " + Bytes(t.length) + ")");
    }
    text_at = end;
  }
}

std::string_view StoreScanner::RawTextBytes() {
  if (stage_ != Stage::kTexts) throw std::logic_error("no entry texts to read");
  const std::uint64_t at = Position();
  const size_t total = static_cast<size_t>(header_.TextsSize());
  const size_t got = Ensure(total);
  if (got < total)
    Damaged(at, "файл обрывается внутри текстов записи на байте " + std::to_string(header_.offset));
  const std::string_view bytes(buffer_.get() + pos_, total);
  pos_ += total;
  stage_ = Stage::kNextHeader;
  return bytes;
}

RawEntryTexts StoreScanner::ReadRawTexts() {
  const std::string_view bytes = RawTextBytes();
  const auto title = static_cast<size_t>(header_.TitleLength);
  const auto date = static_cast<size_t>(header_.DateLength);
  return RawEntryTexts{std::string(bytes.substr(0, title)), std::string(bytes.substr(title, date)),
                       std::string(bytes.substr(title + date))};
}

PhotoEntry StoreScanner::ReadEntry() {
  const RawEntryTexts texts = ReadRawTexts();
  return UnpackPhotoEntry(std::string_view(header_.bytes.data(), header_.bytes.size()), texts.Title,
                          texts.Date, texts.Description);
}

void StoreScanner::SkipTexts() {
  if (stage_ != Stage::kTexts) throw std::logic_error("no entry texts to skip");
  // CheckHeader made sure the texts lie inside the file.
  Seek(Position() + header_.TextsSize());
  stage_ = Stage::kNextHeader;
}

}  // namespace kadrion
