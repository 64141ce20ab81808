#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "store/store_reader.h"

namespace kadrion {

// A picture whose captions or file name hold the searched text, with the album it belongs to.
struct CaptionMatch {
  std::int32_t AlbumKey = 0;
  std::string AlbumName;
  AlbumPicture picture;

  bool operator==(const CaptionMatch&) const = default;
};

// Every picture of every album whose title, date, description or file name (without folders)
// holds `text`, ignoring letter case (Latin and Cyrillic) and "ё" against "е", in album order and
// then picture order. Only pictures an album shows count: the first entry with a key and number,
// numbers 1, 2, 3 ... up to the first missing one, keys of albums that exist. The database is read
// in one pass; no picture file is touched. Paths come back as `paths` reads them. A blank text, or one
// Windows-1251 cannot hold, finds nothing. Damage throws StoreError.
std::vector<CaptionMatch> SearchCaptions(const std::filesystem::path& db, std::string_view text,
                                         const PathMapping& paths = {});

}  // namespace kadrion
