/*
 * Implements the read side of the album store on top of StoreScanner. The lookups each open their
 * own scanner over the database and walk either the fixed album records by index or the picture
 * entries in file order. They map stored file paths through the given PathMapping. TakeStored
 * grabs an entry's raw Windows-1251 bytes while the scanner sits on it, and Decode turns them into
 * UTF-8 later, so ReadAlbumEntries keeps what it already holds when damage stops the walk.
 * ReadAlbumPictures trims that result to the gapless run that NumberedRun counts.
 */
#include "store/store_reader.h"

#include <algorithm>
#include <system_error>
#include <unordered_map>

#include "store/store_scanner.h"
#include "store/text255.h"

namespace kadrion {
namespace {

// A picture as stored (Windows-1251), decoded only once it is known to be handed over.
struct StoredPicture {
  std::int32_t number = 0;
  std::uint64_t offset = 0;
  std::string file_name;
  std::string sound_file;
  RawEntryTexts texts;
};

// Must run while the scanner is on the entry whose header it copies: ReadRawTexts reads that
// entry's texts, which is where a truncated entry shows up.
StoredPicture TakeStored(StoreScanner& scanner) {
  const EntryHeader& header = scanner.header();
  StoredPicture stored;
  stored.number = header.PictureNumber;
  stored.offset = header.offset;
  stored.file_name = CutAtZero(std::string_view(header.bytes.data() + kEntryFileNameAt, kText255Size));
  stored.sound_file = CutAtZero(std::string_view(header.bytes.data() + kEntrySoundFileAt, kText255Size));
  stored.texts = scanner.ReadRawTexts();
  return stored;
}

// Only the picture and sound file names go through paths.Apply; title, date and description are
// decoded as stored.
Picture Decode(const StoredPicture& stored, const PathMapping& paths) {
  Picture picture;
  picture.FileName = paths.Apply(DecodeStoredText(stored.file_name));
  picture.Title = DecodeStoredText(stored.texts.Title);
  picture.Date = DecodeStoredText(stored.texts.Date);
  picture.Description = DecodeStoredText(stored.texts.Description);
  picture.SoundFile = paths.Apply(DecodeStoredText(stored.sound_file));
  return picture;
}

}  // namespace

AlbumRecord MappedRecord(AlbumRecord record, const PathMapping& paths) {
  // Empty fields are left alone, so a record with no cover, background or music still has none
  // after mapping.
  for (std::string* field : {&record.CoverFile, &record.BackgroundFile, &record.MusicFile}) {
    if (!field->empty()) *field = paths.Apply(*field);
  }
  return record;
}

bool IsExistingFile(std::string_view path) {
  if (path.empty()) return false;
  std::error_code error;
  // With the error_code overload, a missing path or an unreadable disk gives false instead of
  // throwing.
  return std::filesystem::is_regular_file(std::filesystem::path(path), error);
}

std::vector<std::string> AlbumListItem::CoverCandidates() const {
  std::vector<std::string> candidates;
  // The stored cover comes first and picture 1 is the fallback.
  for (const std::string* file : {&CoverFile, &first_picture}) {
    if (!file->empty()) candidates.push_back(*file);
  }
  return candidates;
}

std::vector<AlbumListItem> ReadAlbumList(const std::filesystem::path& db, const PathMapping& paths) {
  std::optional<StoreScanner> scanner = StoreScanner::OpenIfPresent(db);
  if (!scanner) return {};
  const std::int32_t count = scanner->AlbumCount();
  std::vector<AlbumListItem> items;
  items.reserve(static_cast<size_t>(count));
  // One pass over the entries finds every album's picture 1 instead of one scan per album; it
  // ends as soon as all are found.
  std::unordered_map<std::int32_t, size_t> wanted;  // key -> item
  for (std::int32_t i = 0; i < count; ++i) {
    AlbumRecord record = MappedRecord(scanner->ReadAlbumRecord(i), paths);
    // The key is taken as position plus one, not read from the record: index 2 gets key 3.
    items.push_back({i, i + 1, std::move(record.AlbumName), std::move(record.CoverFile), {}});
    // Maps each key still waiting for its picture 1 to its item's position.
    wanted.emplace(i + 1, items.size() - 1);
  }
  // Stops once every album has its picture 1 or the entries run out; an album without one keeps an
  // empty first_picture.
  while (!wanted.empty() && scanner->NextEntry()) {
    const EntryHeader& header = scanner->header();
    if (header.PictureNumber != 1) continue;
    const auto it = wanted.find(header.AlbumKey);
    if (it == wanted.end()) continue;
    items[it->second].first_picture = paths.Apply(DecodeText255(header.bytes.data() + kEntryFileNameAt));
    // Erasing the key means only the first entry numbered 1 counts, as with FindPicture.
    wanted.erase(it);
  }
  return items;
}

std::optional<AlbumRecord> FindAlbum(const std::filesystem::path& db, std::int32_t key,
                                     const PathMapping& paths) {
  StoreScanner scanner(db);
  const std::int32_t count = scanner.AlbumCount();
  for (std::int32_t i = 0; i < count; ++i) {
    // Only the key is read per record; the full record is read just for the match.
    if (scanner.ReadAlbumKey(i) == key) return MappedRecord(scanner.ReadAlbumRecord(i), paths);
  }
  return std::nullopt;
}

std::optional<AlbumRecord> ReadAlbumRecordAt(const std::filesystem::path& db, std::int32_t index,
                                             const PathMapping& paths) {
  StoreScanner scanner(db);
  if (index < 0 || index >= scanner.AlbumCount()) return std::nullopt;
  return MappedRecord(scanner.ReadAlbumRecord(index), paths);
}

std::optional<Picture> FindPicture(const std::filesystem::path& db, std::int32_t key, std::int32_t number,
                                   const PathMapping& paths) {
  // Keys and numbers below 1 return before the file is opened.
  if (key < 1 || number < 1) return std::nullopt;
  StoreScanner scanner(db);
  while (scanner.NextEntry()) {
    const EntryHeader& header = scanner.header();
    if (header.AlbumKey == key && header.PictureNumber == number) return Decode(TakeStored(scanner), paths);
  }
  return std::nullopt;
}

AlbumPictures ReadAlbumEntries(const std::filesystem::path& db, std::int32_t key, const PathMapping& paths) {
  if (key < 1) return {};
  StoreScanner scanner(db);
  AlbumPictures result;
  // The first entry for each number, as FindPicture would find it. Texts of later entries
  // with a number already seen are skipped unread.
  std::vector<StoredPicture> firsts;
  std::unordered_map<std::int32_t, size_t> by_number;
  try {
    while (scanner.NextEntry()) {
      const EntryHeader& header = scanner.header();
      // Entries of other albums and numbers below 1 are passed over.
      if (header.AlbumKey != key || header.PictureNumber < 1) continue;
      if (by_number.contains(header.PictureNumber)) continue;
      firsts.push_back(TakeStored(scanner));  // may meet the damage: nothing is counted before
      by_number.emplace(firsts.back().number, firsts.size() - 1);
    }
  } catch (const StoreError& e) {
    // firsts holds only entries taken whole, since push_back runs only after TakeStored returns.
    result.damage = e;
  }
  // Numbers are unique thanks to by_number, so stored entries numbered 3, 1, 2 come out as 1, 2,
  // 3.
  std::sort(firsts.begin(), firsts.end(),
            [](const StoredPicture& a, const StoredPicture& b) { return a.number < b.number; });
  for (const StoredPicture& stored : firsts)
    result.pictures.push_back(AlbumPicture{Decode(stored, paths), stored.number, stored.offset});
  return result;
}

AlbumPictures ReadAlbumPictures(const std::filesystem::path& db, std::int32_t key, const PathMapping& paths) {
  AlbumPictures result = ReadAlbumEntries(db, key, paths);
  // Numbers 1, 2, 4 give a run of 2, so picture 4 is cut off.
  result.pictures.resize(NumberedRun(result.pictures));
  return result;
}

// Expects pictures sorted by number without duplicates, as ReadAlbumEntries gives them.
size_t NumberedRun(const std::vector<AlbumPicture>& pictures) {
  // The walk stops at the first number missing.
  size_t run = 0;
  while (run < pictures.size() && pictures[run].PictureNumber == static_cast<std::int32_t>(run + 1)) ++run;
  return run;
}

}  // namespace kadrion
