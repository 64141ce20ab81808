#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/atomic_replace.h"
#include "common/program_file_names.h"
#include "store/path_mapping.h"
#include "store/records.h"
#include "store/store_scanner.h"

namespace kadrion {

// Messages the windows show for the outcomes below, exactly as the program has always shown them.
inline constexpr char kCaptionsWriteErrorText[] = "Ощибка при записи";
inline constexpr char kDeleteAlbumErrorText[] = "Ощибка при удалении";
inline constexpr char kCannotDeleteFileText[] =
    "Не могу удалить файл с диска\n\rЕсли эта ошибка будет повторяться в дальнейшем, обратитесь к "
    "разработчику";

// How a rewrite goes about its work: the buffer of the working copy and the fault hook that
// tests use to make disks fill up and processes die before each FileStep.
using RewriteOptions = ReplaceOptions;

// The 532 bytes of an entry header, as written to the copy.
using EntryHeaderBytes = std::array<char, kEntryHeaderSize>;

// What becomes of one entry in the copy.
enum class EntryFate {
  kKeep,          // written with its header (possibly changed, lengths not) and its stored texts
  kReplaceTexts,  // written with its header and the texts the step gives, whose lengths the header holds
  kDrop,          // left out, texts and all
};

// What a rewrite does to the database. Each step is called in file order; a missing step
// keeps everything it would have been asked about.
struct RewriteSteps {
  // The key a record takes in the copy, given its position and stored key; nothing drops it.
  // Called twice per record (the count is written before the records), so it must not keep state.
  std::function<std::optional<std::int32_t>(std::int32_t index, std::int32_t key)> record_key;
  // Changes the 1024 bytes of a record that is written, once its new key is in them.
  std::function<void(std::int32_t index, std::int32_t key, char* record)> record;
  // The fate of one entry. `stored_texts` are its three texts as stored, one after another.
  // `header` starts as the stored header and may be changed; for kReplaceTexts, `texts`
  // receives the three new texts one after another.
  std::function<EntryFate(const EntryHeader& stored, std::string_view stored_texts, EntryHeaderBytes& header,
                          std::string& texts)>
      entry;
  // Called once the working copy is complete and on disk, just before it replaces the
  // database. False leaves the database as it was (nothing needed changing); an exception
  // does the same and is passed on.
  std::function<bool()> before_replace;
};

// The rewrite protocol, over the database of `program_folder`: the new database is written in
// full to "Photos.da$" and replaced over "Photos.dat" by AtomicReplace, so that after a crash at
// any moment "Photos.dat" is either the old or the new database, whole. A "Photos.dat" that is a
// symbolic link stays one: the file it leads to is replaced, through a "Photos.da$" beside that
// file. A write-protected "Photos.dat" is refused. The rename consumes the working copy: nothing
// named "Photos.da$" is left afterwards. Every failure throws StoreError naming the file and the
// reason, leaves "Photos.dat" byte for byte as it was and removes the unfinished working copy;
// so does damage anywhere in the file, since the bytes after it could not be carried over. The copy is
// streamed through fixed buffers: unchanged records, headers and texts, reserved bytes and zero
// tails included, are passed on byte for byte. Gives false when before_replace declined.
bool StoreRewrite(const std::filesystem::path& program_folder, const RewriteSteps& steps,
                  const RewriteOptions& options = {});

// The three caption texts of a picture, in UTF-8, as they stand in the caption edits.
struct Captions {
  std::string Title;
  std::string Date;
  std::string Description;
};

// What the window does with each: kSaved and kNoEntry clear CaptionsDirty (there is nothing to
// store for a picture that is not there); kWriteFailed shows kCaptionsWriteErrorText and keeps
// CaptionsDirty set.
enum class SaveCaptionsStatus {
  kSaved,
  // No entry has this key and number; "Photos.dat" is unchanged.
  kNoEntry,
  // Writing the working copy failed (a short write, no space left, an input/output error, a
  // finished copy that does not hold every byte written); "Photos.dat" is unchanged.
  kWriteFailed,
};

struct SaveCaptionsResult {
  SaveCaptionsStatus status = SaveCaptionsStatus::kSaved;
  std::string problem;  // for kWriteFailed: the file and the reason
};

// Stores the captions of picture `number` of album `key`: the first entry in file order with
// that key and number gets the three texts as they are given, every other entry is copied
// unchanged. A text equal to what its stored bytes read as is written back as those very bytes
// (zero tail and any byte Windows-1251 leaves undefined included), so that editing one caption
// never disturbs the others. Throws TextError for a text that Windows-1251 cannot hold in 255
// bytes (before any file is touched, unless the text is a stored one holding U+FFFD that has
// been edited); StoreError for a database that cannot be read or replaced (the usual error
// message; CaptionsDirty stays set).
SaveCaptionsResult SaveCaptions(const std::filesystem::path& program_folder, std::int32_t key,
                                std::int32_t number, const Captions& captions,
                                const RewriteOptions& options = {});

enum class DeleteAlbumStatus {
  kDeleted,
  kNoAlbum,  // no record has this key; nothing was written
};

// Removes the album `key`: its record and every entry with its key; every greater key, in the
// records and in the entries, is lowered by one. Picture, cover and music files are not
// touched. Throws StoreError (kReplaceFailed when only the final replacement failed:
// "Ощибка при удалении").
DeleteAlbumStatus DeleteAlbum(const std::filesystem::path& program_folder, std::int32_t key,
                              const RewriteOptions& options = {});

// Puts a picture file (UTF-8 path) away instead of deleting it for good; why it stays where it is, or
// nothing when it went.
using PutAwayFile = std::function<std::optional<std::string>(const std::string& utf8_path)>;

enum class RemovePictureStatus {
  kRemoved,
  kNoEntry,          // no entry has this key and number; nothing was written or deleted
  kFileNotDeleted,   // the picture file could not be deleted; the database is unchanged
  kRemovedFileKept,  // the picture left the album, but its file could not be deleted afterwards
};

struct RemovePictureResult {
  RemovePictureStatus status = RemovePictureStatus::kRemoved;
  std::string file;     // the picture file (UTF-8) that was to be deleted, with delete_file
  std::string problem;  // for kFileNotDeleted: why
  // With delete_file: the file was already gone, so nothing was deleted.
  bool file_was_missing = false;
};

// Removes picture `number` from album `key`: its entry goes (with any later entry under the
// same key and number, a hidden leftover that would otherwise come to light in place of the
// next picture), and every later picture of the same album moves down one number; other
// albums' entries are copied unchanged. With
// `delete_file` the picture's file (the FileName of the entry the album shows) is deleted too,
// once the new database has replaced the old one, so that a crash between the two leaves a file
// no album names rather than an album naming a missing file; a file that is seen to be undeletable
// (write-protected, a folder) leaves the database as it was (kFileNotDeleted), one whose deletion
// fails afterwards is kRemovedFileKept. A file that is already gone
// counts as deleted (file_was_missing says so); a write-protected one is not deleted. Given `put_away`,
// the file is handed to it at that moment instead of being deleted for good (the desktop's Trash).
// Throws StoreError, a failed replacement included: it is reported, never passed over in silence.
// The picture file's stored path is read through `paths` (an exported copy deletes its own file).
RemovePictureResult RemovePicture(const std::filesystem::path& program_folder, std::int32_t key,
                                  std::int32_t number, bool delete_file, const RewriteOptions& options = {},
                                  const PathMapping& paths = {}, const PutAwayFile& put_away = {});

}  // namespace kadrion
