#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "common/atomic_replace.h"

namespace kadrion {

// Changes of one fixed-size field of "Photos.dat" where it stands: a field of an album record
// (rewritten whole at 4 + 1024 * (key - 1), the other fields as they were read) or the sound of
// a picture (its 532-byte header rewritten at the offset where it was found, its texts not
// touched). Every other byte of the file stays as it was. The bytes are written with pwrite()
// and flushed with fsync() before the call returns.
//
// Paths and names are UTF-8. A text that a Text255 field cannot hold throws TextError before
// the database is opened. A database that is missing, cut short or damaged in the bytes the
// change has to read throws StoreError and is left as it was; so does a write-protected one
// (refused as the rewrites refuse it, the superuser included) and one whose write or flush
// fails (the old bytes are put back). A symbolic link "Photos.dat" is written through: the file
// it leads to changes, the link stays.
//
// `options.before_step` is called before the write (FileStep::kWrite) and the flush
// (FileStep::kSync); tests make them fail with it. Nothing else of `options` is used.

// The fields of an album record that the commands change.
enum class AlbumField { kAlbumName, kCoverFile, kBackgroundFile, kMusicFile };

enum class AttributeStatus {
  kWritten,
  kNoAlbum,    // no record lies at the key's position (key outside 1..AlbumCount); nothing written
  kNoPicture,  // no entry has this key and number; nothing written
};

// Puts `text` into `field` of the album with key `key`, found by its position.
AttributeStatus SetAlbumField(const std::filesystem::path& db, std::int32_t key, AlbumField field,
                              std::string_view text, const ReplaceOptions& options = {});

inline AttributeStatus RenameAlbum(const std::filesystem::path& db, std::int32_t key, std::string_view name,
                                   const ReplaceOptions& options = {}) {
  return SetAlbumField(db, key, AlbumField::kAlbumName, name, options);
}
// An empty `file` removes the cover, background or music.
inline AttributeStatus SetAlbumCover(const std::filesystem::path& db, std::int32_t key, std::string_view file,
                                     const ReplaceOptions& options = {}) {
  return SetAlbumField(db, key, AlbumField::kCoverFile, file, options);
}
inline AttributeStatus SetAlbumBackground(const std::filesystem::path& db, std::int32_t key,
                                          std::string_view file, const ReplaceOptions& options = {}) {
  return SetAlbumField(db, key, AlbumField::kBackgroundFile, file, options);
}
inline AttributeStatus SetAlbumMusic(const std::filesystem::path& db, std::int32_t key, std::string_view file,
                                     const ReplaceOptions& options = {}) {
  return SetAlbumField(db, key, AlbumField::kMusicFile, file, options);
}

// "Сделать обложкой" and "Сделать фоном": `field` of album `key` takes the FileName of the entry
// FindPicture finds for (key, number), its bytes copied as stored (so a path with a byte that
// Windows-1251 leaves undefined is carried over, not refused). kNoPicture when there is no such
// entry, kNoAlbum when there is no such album; either way nothing is written.
AttributeStatus SetAlbumFieldFromPicture(const std::filesystem::path& db, std::int32_t key,
                                         std::int32_t number, AlbumField field,
                                         const ReplaceOptions& options = {});

// The SoundFile of the first entry in file order with this key and number; an empty `file`
// removes the sound. The entries are read up to that one only (as FindPicture reads them), so
// damage further on does not stop the change. A key or number below 1 names no picture.
AttributeStatus SetPictureSound(const std::filesystem::path& db, std::int32_t key, std::int32_t number,
                                std::string_view file, const ReplaceOptions& options = {});

}  // namespace kadrion
