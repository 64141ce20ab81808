#include "store/folder_listing.h"

#include <algorithm>
#include <cstdint>
#include <system_error>

#include "common/text_fold.h"

namespace kadrion {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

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
