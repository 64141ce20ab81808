/*
 * Splits UTF-8 path text: the last three characters as the program's file type, a case-blind
 * comparison with a type, and the name after the last separator.
 */
#include "common/path_text.h"

#include <algorithm>

namespace kadrion {

std::string ExtensionOf(std::string_view path) {
  // Three characters, not bytes: a UTF-8 character ends where no continuation byte follows.
  size_t start = path.size();
  // Each pass steps back over continuation bytes to a character's first byte. For "photo.jpg"
  // start goes 9 to 6, giving "jpg"; a trailing two-byte letter counts once; a path of fewer than
  // three characters stops at 0 and gives the whole path.
  for (int chars = 0; chars < 3 && start > 0; ++chars) {
    do {
      --start;
    } while (start > 0 && (static_cast<unsigned char>(path[start]) & 0xC0) == 0x80);
  }
  return std::string(path.substr(start));
}

bool IsExtension(std::string_view path, std::string_view extension) {
  const std::string ext = ExtensionOf(path);
  if (ext.size() != extension.size()) return false;
  // Only ASCII A-Z is folded, so bytes of other letters must match exactly; the size test comes
  // first because this std::equal reads as many characters of `extension` as `ext` has.
  return std::equal(ext.begin(), ext.end(), extension.begin(), [](char a, char b) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    return lower(a) == lower(b);
  });
}

std::string NameOf(std::string_view path) {
  // Both separators count: "a\b/c" gives "c", and a path ending in a separator gives "".
  const size_t cut = path.find_last_of("/\\");
  return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

}  // namespace kadrion
