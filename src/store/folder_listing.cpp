#include "store/folder_listing.h"

#include <algorithm>
#include <cstdint>
#include <system_error>

namespace kadrion {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Stands for a byte that does not start a valid UTF-8 sequence: above every real character,
// so names the store could not hold anyway sort last, and still in a fixed order.
constexpr char32_t kStrayByteBase = 0x110000;

// The character at `i` (advancing `i` past it). Overlong forms and surrogates count as stray bytes.
char32_t NextCharacter(std::string_view s, size_t& i) {
  const auto lead = static_cast<unsigned char>(s[i]);
  size_t length = 0;
  char32_t c = 0;
  char32_t min = 0;
  if (lead < 0x80) {
    ++i;
    return lead;
  } else if (lead >= 0xC2 && lead < 0xE0) {
    length = 2, c = lead & 0x1F, min = 0x80;
  } else if (lead >= 0xE0 && lead < 0xF0) {
    length = 3, c = lead & 0x0F, min = 0x800;
  } else if (lead >= 0xF0 && lead < 0xF5) {
    length = 4, c = lead & 0x07, min = 0x10000;
  }
  if (length == 0 || i + length > s.size()) {
    ++i;
    return kStrayByteBase + lead;
  }
  for (size_t k = 1; k < length; ++k) {
    const auto next = static_cast<unsigned char>(s[i + k]);
    if ((next & 0xC0) != 0x80) {
      ++i;
      return kStrayByteBase + lead;
    }
    c = (c << 6) | (next & 0x3F);
  }
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
    ++i;
    return kStrayByteBase + lead;
  }
  i += length;
  return c;
}

// Lower case for the scripts Windows-1251 can hold (Latin, Cyrillic) and their neighbours in
// Latin-1 and Greek; other characters compare as they are.
char32_t FoldCase(char32_t c) {
  if (c >= 'A' && c <= 'Z') return c + 0x20;
  if (c < 0x80) return c;
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 0x20;     // À..Þ
  if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return c + 0x20;  // Α..Ϋ
  if (c >= 0x400 && c <= 0x40F) return c + 0x50;                // Ѐ..Џ
  if (c >= 0x410 && c <= 0x42F) return c + 0x20;                // А..Я
  if (c >= 0x460 && c <= 0x481 && c % 2 == 0) return c + 1;     // Ѡ..Ҁ
  if (c >= 0x48A && c <= 0x4BF && c % 2 == 0) return c + 1;     // Ҋ..Ҿ, Ґ among them
  if (c >= 0x100 && c <= 0x137 && c % 2 == 0) return c + 1;     // Ā..Ķ
  if (c >= 0x139 && c <= 0x148 && c % 2 == 1) return c + 1;     // Ĺ..Ň
  if (c >= 0x14A && c <= 0x177 && c % 2 == 0) return c + 1;     // Ŋ..Ŷ
  if (c == 0x178) return 0xFF;                                  // Ÿ
  if ((c == 0x179 || c == 0x17B || c == 0x17D)) return c + 1;   // Ź Ż Ž
  return c;
}

// Where a character sorts once its case is folded. Letters that Unicode places away from their
// alphabet (Ё after Я, the Ukrainian and Belarusian letters further on) are put back beside the
// letter they follow in the alphabet, as a file manager shows them.
std::uint64_t SortKey(char32_t c) {
  const char32_t folded = FoldCase(c);
  const auto after = [](char32_t letter, int step) { return std::uint64_t{letter} * 4 + step; };
  switch (folded) {
    case 0x491:  // ґ after г
      return after(0x433, 1);
    case 0x451:  // ё after е
      return after(0x435, 1);
    case 0x454:  // є after ё
      return after(0x435, 2);
    case 0x456:  // і after и
      return after(0x438, 1);
    case 0x457:  // ї after і
      return after(0x438, 2);
    case 0x45E:  // ў after у
      return after(0x443, 1);
    default:
      return after(folded, 0);
  }
}

int Sign(std::int64_t v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

// Compares the digit runs at `i` and `j` by value (advancing both past their runs). Values of
// any length are compared without converting them to a number.
int CompareNumbers(std::string_view a, size_t& i, std::string_view b, size_t& j) {
  auto run = [](std::string_view s, size_t& at) {
    while (at < s.size() && s[at] == '0' && at + 1 < s.size() && IsDigit(s[at + 1])) ++at;
    const size_t start = at;
    while (at < s.size() && IsDigit(s[at])) ++at;
    return s.substr(start, at - start);
  };
  const std::string_view x = run(a, i);
  const std::string_view y = run(b, j);
  if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
  return Sign(x.compare(y));
}

int CompareNaturally(std::string_view a, std::string_view b) {
  size_t i = 0;
  size_t j = 0;
  while (i < a.size() && j < b.size()) {
    if (IsDigit(a[i]) && IsDigit(b[j])) {
      if (const int order = CompareNumbers(a, i, b, j); order != 0) return order;
      continue;
    }
    const std::uint64_t x = SortKey(NextCharacter(a, i));
    const std::uint64_t y = SortKey(NextCharacter(b, j));
    if (x != y) return x < y ? -1 : 1;
  }
  // The one that ran out first is a prefix of the other (up to case and leading zeros).
  return Sign(static_cast<std::int64_t>(a.size() - i) - static_cast<std::int64_t>(b.size() - j));
}

}  // namespace

int CompareFileNames(std::string_view a, std::string_view b) {
  if (const int order = CompareNaturally(a, b); order != 0) return order;
  return Sign(a.compare(b));
}

std::vector<FolderItem> ListFolder(const std::filesystem::path& folder) {
  namespace fs = std::filesystem;
  std::vector<FolderItem> items;
  std::error_code error;
  fs::directory_iterator it(folder, error);
  // A listing that cannot be started or continued ends there, as the system's own listing
  // would: a missing or unreadable folder simply has no entries.
  for (; !error && it != fs::directory_iterator(); it.increment(error)) {
    const fs::directory_entry& entry = *it;
    FolderItem item;
    item.name = entry.path().filename().string();
    // On an error (a dangling link, an entry removed meanwhile) both tests give false.
    std::error_code kind_error;
    const bool link = entry.is_symlink(kind_error);
    item.folder = entry.is_directory(kind_error);  // follows a link
    item.enterable = item.folder && !link && !item.name.starts_with('.');
    items.push_back(std::move(item));
  }
  std::sort(items.begin(), items.end(),
            [](const FolderItem& x, const FolderItem& y) { return FileNameLess(x.name, y.name); });
  return items;
}

}  // namespace kadrion
