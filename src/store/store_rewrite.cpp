#include "store/store_rewrite.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "common/cp1251.h"
#include "common/system_error_text.h"
#include "store/store_error.h"
#include "store/text255.h"

namespace kadrion {
namespace {

// The three lengths of a header, as stored.
std::array<std::int32_t, 3> Lengths(const EntryHeaderBytes& header) {
  return {GetInt32(header.data() + kEntryTitleLengthAt), GetInt32(header.data() + kEntryDateLengthAt),
          GetInt32(header.data() + kEntryDescriptionLengthAt)};
}

// Why a picture file was not deleted; passed through StoreRewrite to RemovePicture.
struct FileNotDeleted {
  std::string problem;
};

// Whether a picture file may be deleted: an exception when it stays; false when it is gone already.
bool CheckDeletable(const std::filesystem::path& file) {
  struct stat st;
  if (::lstat(file.c_str(), &st) != 0) {
    if (errno == ENOENT) return false;
    throw FileNotDeleted{SystemErrorText(errno)};
  }
  // As on the system the program comes from, a write-protected file is not deleted.
  if (S_ISREG(st.st_mode) && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
    throw FileNotDeleted{"файл защищён от записи"};
  }
  if (S_ISDIR(st.st_mode)) throw FileNotDeleted{SystemErrorText(EISDIR)};
  return true;
}

// Deletes a picture file, or hands it to `put_away`: why it stays, or nothing when it went. A file
// already gone counts as deleted (`was_missing` says so).
std::optional<std::string> DeletePictureFile(const std::string& utf8_path, const RewriteOptions& options,
                                             const PutAwayFile& put_away, bool& was_missing) {
  const std::filesystem::path file(utf8_path);
  try {
    was_missing = !CheckDeletable(file);
  } catch (const FileNotDeleted& e) {
    return e.problem;
  }
  if (was_missing) return std::nullopt;
  if (const int injected = BeforeStep(options, FileStep::kDeleteFile)) return SystemErrorText(injected);
  if (put_away) return put_away(utf8_path);
  if (::unlink(file.c_str()) != 0) {
    if (errno != ENOENT) return SystemErrorText(errno);
    was_missing = true;
    return std::nullopt;
  }
  // The removal lasts across a power cut once its folder is flushed.
  if (const int error = SyncFolder(file.parent_path())) return SystemErrorText(error);
  return std::nullopt;
}

std::string StoredFileName(const EntryHeaderBytes& header) {
  return DecodeText255(header.data() + kEntryFileNameAt);
}

}  // namespace

bool StoreRewrite(const std::filesystem::path& program_folder, const RewriteSteps& steps,
                  const RewriteOptions& options) {
  const std::filesystem::path db = program_folder / kDatabaseFileName;
  StoreScanner scanner(db);
  auto new_key = [&](std::int32_t index, std::int32_t key) -> std::optional<std::int32_t> {
    return steps.record_key ? steps.record_key(index, key) : std::optional<std::int32_t>(key);
  };
  const std::int32_t count = scanner.AlbumCount();
  std::int32_t new_count = 0;
  for (std::int32_t i = 0; i < count; ++i) {
    if (new_key(i, scanner.ReadAlbumKey(i))) ++new_count;
  }

  try {
    AtomicReplace copy(db, kWorkingCopyFileName, options);
    char count_bytes[kAlbumCountSize];
    PutInt32(new_count, count_bytes);
    copy.Write(std::string_view(count_bytes, sizeof count_bytes));

    std::array<char, kAlbumRecordSize> record;
    for (std::int32_t i = 0; i < count; ++i) {
      const std::string_view stored = scanner.RawAlbumRecord(i);
      const std::optional<std::int32_t> key = new_key(i, GetInt32(stored.data() + kRecordKeyAt));
      if (!key) continue;
      std::memcpy(record.data(), stored.data(), kAlbumRecordSize);
      PutInt32(*key, record.data() + kRecordKeyAt);
      if (steps.record) steps.record(i, *key, record.data());
      copy.Write(std::string_view(record.data(), record.size()));
    }

    EntryHeaderBytes header;
    std::string texts;
    while (scanner.NextEntry()) {
      const EntryHeader& stored = scanner.header();
      const std::string_view stored_texts = scanner.RawTextBytes();
      header = stored.bytes;
      texts.clear();
      const EntryFate fate =
          steps.entry ? steps.entry(stored, stored_texts, header, texts) : EntryFate::kKeep;
      switch (fate) {
        case EntryFate::kDrop:
          break;
        case EntryFate::kKeep:
          if (Lengths(header) != Lengths(stored.bytes)) {
            throw std::logic_error("an entry kept with its stored texts must keep their lengths");
          }
          copy.Write(std::string_view(header.data(), header.size()));
          copy.Write(stored_texts);
          break;
        case EntryFate::kReplaceTexts: {
          std::uint64_t total = 0;
          for (std::int32_t length : Lengths(header)) {
            if (length < 0 || length > kMaxTextLength) throw std::logic_error("a text length outside 0..255");
            total += static_cast<std::uint64_t>(length);
          }
          if (total != texts.size()) throw std::logic_error("the header's lengths do not match the texts");
          copy.Write(std::string_view(header.data(), header.size()));
          copy.Write(texts);
          break;
        }
      }
    }
    copy.Finish();
    if (steps.before_replace && !steps.before_replace()) return false;
    copy.Replace();
  } catch (const ReplaceError& e) {
    throw StoreErrorOf(e);
  }
  return true;
}

namespace {

// A caption as the edit holds it, with its Windows-1251 form when it has one.
struct CaptionText {
  std::string utf8;
  std::optional<std::string> bytes;
};

// Refuses a text that can never be stored before any file is touched. One whose only
// unstorable character is U+FFFD may still be a stored text that holds an undefined byte, and
// is decided once its entry is found.
CaptionText PrepareCaption(const std::string& utf8) {
  try {
    return {utf8, EncodeStoredText(utf8)};
  } catch (const TextError&) {
    if (UnrepresentableCharacters(utf8) != "\xEF\xBF\xBD") throw;
    return {utf8, std::nullopt};
  }
}

// The bytes a caption is stored as: the stored bytes themselves when the text is what they
// read as, otherwise its own Windows-1251 form.
std::string StoredForm(const CaptionText& text, std::string_view stored) {
  if (DecodeStoredText(stored) == text.utf8) return std::string(stored);
  if (text.bytes) return *text.bytes;
  return EncodeStoredText(text.utf8);  // throws: an edited text that cannot be stored
}

}  // namespace

SaveCaptionsResult SaveCaptions(const std::filesystem::path& program_folder, std::int32_t key,
                                std::int32_t number, const Captions& captions,
                                const RewriteOptions& options) {
  const CaptionText texts[] = {PrepareCaption(captions.Title), PrepareCaption(captions.Date),
                               PrepareCaption(captions.Description)};
  // No picture has a number below 1; FindPicture would find nothing either.
  if (key < 1 || number < 1) return {SaveCaptionsStatus::kNoEntry, {}};

  bool found = false;
  RewriteSteps steps;
  steps.entry = [&](const EntryHeader& stored, std::string_view stored_texts, EntryHeaderBytes& header,
                    std::string& out) {
    // Only the entry FindPicture finds: a later one with the same key and number is another
    // picture's leftover that the album never shows.
    if (found || stored.AlbumKey != key || stored.PictureNumber != number) return EntryFate::kKeep;
    found = true;
    const std::int32_t stored_lengths[] = {stored.TitleLength, stored.DateLength, stored.DescriptionLength};
    const size_t length_at[] = {kEntryTitleLengthAt, kEntryDateLengthAt, kEntryDescriptionLengthAt};
    for (size_t i = 0; i < 3; ++i) {
      const auto stored_length = static_cast<size_t>(stored_lengths[i]);
      const std::string bytes = StoredForm(texts[i], stored_texts.substr(0, stored_length));
      stored_texts.remove_prefix(stored_length);
      PutInt32(static_cast<std::int32_t>(bytes.size()), header.data() + length_at[i]);
      out += bytes;
    }
    return EntryFate::kReplaceTexts;
  };
  steps.before_replace = [&] { return found; };
  try {
    if (!StoreRewrite(program_folder, steps, options)) return {SaveCaptionsStatus::kNoEntry, {}};
  } catch (const StoreError& e) {
    if (e.kind() != StoreError::Kind::kWriteFailed) throw;
    return {SaveCaptionsStatus::kWriteFailed, e.what()};
  }
  return {SaveCaptionsStatus::kSaved, {}};
}

DeleteAlbumStatus DeleteAlbum(const std::filesystem::path& program_folder, std::int32_t key,
                              const RewriteOptions& options) {
  if (key < 1) return DeleteAlbumStatus::kNoAlbum;
  {
    // The album must be there: the count written first depends on it.
    StoreScanner scanner(program_folder / kDatabaseFileName);
    const std::int32_t count = scanner.AlbumCount();
    bool present = false;
    for (std::int32_t i = 0; i < count && !present; ++i) present = scanner.ReadAlbumKey(i) == key;
    if (!present) return DeleteAlbumStatus::kNoAlbum;
  }
  RewriteSteps steps;
  steps.record_key = [key](std::int32_t, std::int32_t stored) -> std::optional<std::int32_t> {
    if (stored == key) return std::nullopt;
    return stored > key ? stored - 1 : stored;
  };
  steps.entry = [key](const EntryHeader& stored, std::string_view, EntryHeaderBytes& header, std::string&) {
    if (stored.AlbumKey == key) return EntryFate::kDrop;
    if (stored.AlbumKey > key) PutInt32(stored.AlbumKey - 1, header.data() + kEntryKeyAt);
    return EntryFate::kKeep;
  };
  StoreRewrite(program_folder, steps, options);
  return DeleteAlbumStatus::kDeleted;
}

RemovePictureResult RemovePicture(const std::filesystem::path& program_folder, std::int32_t key,
                                  std::int32_t number, bool delete_file, const RewriteOptions& options,
                                  const PathMapping& paths, const PutAwayFile& put_away) {
  if (key < 1 || number < 1) return {RemovePictureStatus::kNoEntry, {}, {}};
  std::optional<std::string> file;  // of the entry the album shows: the first one
  bool file_was_missing = false;
  RewriteSteps steps;
  steps.entry = [&](const EntryHeader& stored, std::string_view, EntryHeaderBytes& header, std::string&) {
    if (stored.AlbumKey != key) return EntryFate::kKeep;
    // Every entry under this number goes: a later one is a hidden leftover that would
    // otherwise come to light in place of the picture after it.
    if (stored.PictureNumber == number) {
      if (!file) file = paths.Apply(StoredFileName(header));
      return EntryFate::kDrop;
    }
    if (stored.PictureNumber > number) PutInt32(stored.PictureNumber - 1, header.data() + kEntryNumberAt);
    return EntryFate::kKeep;
  };
  // The database stops naming the file before the file goes: a crash between the two leaves a
  // file no album names, never an album naming a missing file. What would keep the file from
  // going is looked at first, while the database can still stay as it was.
  steps.before_replace = [&] {
    if (!file) return false;
    if (delete_file) file_was_missing = !CheckDeletable(*file);
    return true;
  };
  try {
    if (!StoreRewrite(program_folder, steps, options)) return {RemovePictureStatus::kNoEntry, {}, {}};
  } catch (const FileNotDeleted& e) {
    return {RemovePictureStatus::kFileNotDeleted, file.value_or(std::string()), e.problem};
  }
  if (!delete_file) return {RemovePictureStatus::kRemoved, std::string(), {}, false};
  if (!file_was_missing) {
    if (std::optional<std::string> problem = DeletePictureFile(*file, options, put_away, file_was_missing))
      return {RemovePictureStatus::kRemovedFileKept, *file, std::move(*problem)};
  }
  return {RemovePictureStatus::kRemoved, *file, {}, file_was_missing};
}

}  // namespace kadrion
