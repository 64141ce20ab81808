#include "store/caption_search.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <unordered_map>

#include "common/cp1251.h"
#include "common/text_fold.h"
#include "store/records.h"
#include "store/store_scanner.h"
#include "store/text255.h"

namespace kadrion {
namespace {

std::uint64_t PictureId(std::int32_t key, std::int32_t number) {
  return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(key)) << 32) |
         static_cast<std::uint32_t>(number);
}

// The (key, number) pairs met, as a flat table with open addressing: a node per entry would cost
// the search more than everything else it does. Pairs are never 0 (keys start at 1).
class PictureIdSet {
 public:
  explicit PictureIdSet(size_t expected) {
    size_t capacity = 1024;
    while (capacity < expected * 2) capacity *= 2;
    slots_.assign(capacity, 0);
  }

  // False when the pair was there already.
  bool Insert(std::uint64_t id) {
    if ((size_ + 1) * 2 > slots_.size()) Grow();
    std::uint64_t& slot = slots_[Slot(id)];
    if (slot == id) return false;
    slot = id;
    ++size_;
    return true;
  }

  bool Contains(std::uint64_t id) const { return slots_[Slot(id)] == id; }

 private:
  // Where the pair is, or the empty slot where it would go.
  size_t Slot(std::uint64_t id) const {
    const size_t mask = slots_.size() - 1;
    for (size_t i = static_cast<size_t>((id * 0x9E3779B97F4A7C15ull) >> 20) & mask;; i = (i + 1) & mask) {
      if (slots_[i] == id || slots_[i] == 0) return i;
    }
  }
  void Grow() {
    std::vector<std::uint64_t> old(slots_.size() * 2, 0);
    old.swap(slots_);
    for (const std::uint64_t id : old) {
      if (id != 0) slots_[Slot(id)] = id;
    }
  }

  std::vector<std::uint64_t> slots_;
  size_t size_ = 0;
};

// Finds one word in Windows-1251 texts, letter case and "ё" against "е" ignored. Texts are not
// folded as a whole: memchr looks for the bytes the word's first letter may be stored as, and
// only there the rest is compared, so that a text without that letter costs a fast scan or two.
class FoldedSearch {
 public:
  explicit FoldedSearch(std::string_view word) : table_(SearchFoldTable()) {
    for (char c : word) word_.push_back(table_[static_cast<unsigned char>(c)]);
    for (int b = 1; b < 256; ++b) {
      if (table_[static_cast<size_t>(b)] == word_[0]) firsts_.push_back(static_cast<char>(b));
    }
  }

  // Whether the text, which ends at its first zero byte, holds the word.
  bool In(std::string_view text) const {
    if (text.size() < word_.size()) return false;
    const char* const begin = text.data();
    const char* const last = begin + (text.size() - word_.size());  // the last place the word may start
    for (const char first : firsts_) {
      for (const char* at = begin; at <= last; ++at) {
        at = static_cast<const char*>(std::memchr(at, first, static_cast<size_t>(last - at) + 1));
        if (!at) break;
        if (RestMatches(at))
          return std::memchr(begin, '\0', static_cast<size_t>(at - begin) + word_.size()) == nullptr;
      }
    }
    return false;
  }

 private:
  bool RestMatches(const char* at) const {
    for (size_t i = 1; i < word_.size(); ++i) {
      if (table_[static_cast<unsigned char>(at[i])] != word_[i]) return false;
    }
    return true;
  }

  const std::array<unsigned char, 256>& table_;
  std::basic_string<unsigned char> word_;
  std::string firsts_;  // the bytes that fold to the word's first
};

}  // namespace

std::vector<CaptionMatch> SearchCaptions(const std::filesystem::path& db, std::string_view text,
                                         const PathMapping& paths) {
  const std::optional<std::string> word = Utf8ToCp1251(text);
  if (!word || word->find_first_not_of(" \t") == std::string::npos) return {};
  std::optional<StoreScanner> scanner = StoreScanner::OpenIfPresent(db);
  if (!scanner) return {};

  const std::int32_t count = scanner->AlbumCount();
  std::vector<std::string> names;
  names.reserve(static_cast<size_t>(count));
  for (std::int32_t i = 0; i < count; ++i) names.push_back(scanner->ReadAlbumRecord(i).AlbumName);

  // Every (key, number) met, so that only the first entry of each is looked at and the pictures
  // behind a gap in the numbers can be left out afterwards.
  PictureIdSet seen(static_cast<size_t>((scanner->size() - scanner->EntriesOffset()) / kEntryHeaderSize));
  std::vector<CaptionMatch> found;
  FoldedSearch search(*word);
  while (scanner->NextEntry()) {
    const EntryHeader& header = scanner->header();
    if (header.AlbumKey < 1 || header.AlbumKey > count || header.PictureNumber < 1) continue;
    if (!seen.Insert(PictureId(header.AlbumKey, header.PictureNumber))) continue;
    const std::string_view file_name(header.bytes.data() + kEntryFileNameAt, kText255Size);
    const std::string_view texts = scanner->RawTextBytes();
    const auto title = static_cast<size_t>(header.TitleLength);
    const auto date = static_cast<size_t>(header.DateLength);
    const std::string_view stored_name = CutAtZero(file_name);
    const size_t slash = stored_name.find_last_of("/\\");
    if (!search.In(texts.substr(0, title)) && !search.In(texts.substr(title, date)) &&
        !search.In(texts.substr(title + date)) &&
        !search.In(slash == std::string_view::npos ? stored_name : stored_name.substr(slash + 1)))
      continue;
    CaptionMatch match;
    match.AlbumKey = header.AlbumKey;
    match.picture.PictureNumber = header.PictureNumber;
    match.picture.offset = header.offset;
    match.picture.FileName = paths.Apply(DecodeStoredText(stored_name));
    match.picture.SoundFile = paths.Apply(DecodeText255(header.bytes.data() + kEntrySoundFileAt));
    match.picture.Title = DecodeStoredText(texts.substr(0, title));
    match.picture.Date = DecodeStoredText(texts.substr(title, date));
    match.picture.Description = DecodeStoredText(texts.substr(title + date));
    found.push_back(std::move(match));
  }

  // A picture behind the first missing number of its album is not shown, so it is not found.
  std::unordered_map<std::int32_t, std::int32_t> shown;  // key -> pictures the album shows
  const auto shown_in = [&](std::int32_t key) {
    const auto [it, added] = shown.try_emplace(key, 0);
    if (added) {
      while (it->second < INT32_MAX && seen.Contains(PictureId(key, it->second + 1))) ++it->second;
    }
    return it->second;
  };
  std::erase_if(found, [&](const CaptionMatch& m) { return m.picture.PictureNumber > shown_in(m.AlbumKey); });
  std::sort(found.begin(), found.end(), [](const CaptionMatch& a, const CaptionMatch& b) {
    return a.AlbumKey != b.AlbumKey ? a.AlbumKey < b.AlbumKey
                                    : a.picture.PictureNumber < b.picture.PictureNumber;
  });
  for (CaptionMatch& m : found) m.AlbumName = names[static_cast<size_t>(m.AlbumKey - 1)];
  return found;
}

}  // namespace kadrion
