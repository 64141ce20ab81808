#include "common/text_fold.h"

#include "common/cp1251.h"

namespace kadrion {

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

void FoldText(std::string_view utf8, std::u32string& folded) {
  folded.clear();
  for (size_t i = 0; i < utf8.size();) folded.push_back(FoldCase(NextCharacter(utf8, i)));
}

std::u32string FoldedText(std::string_view utf8) {
  std::u32string folded;
  FoldText(utf8, folded);
  return folded;
}

namespace {

// For each Windows-1251 byte, the byte of its character folded: made from the code page itself,
// each byte's character folded and back to its byte. "ё" goes to "е" when `yo_as_ye`.
std::array<unsigned char, 256> Cp1251Table(bool yo_as_ye) {
  std::array<unsigned char, 256> t{};
  for (int b = 0; b < 256; ++b) {
    t[static_cast<size_t>(b)] = static_cast<unsigned char>(b);
    const std::string character = Cp1251ToUtf8(std::string(1, static_cast<char>(b)));
    size_t i = 0;
    char32_t folded = FoldCase(NextCharacter(character, i));
    if (yo_as_ye && folded == 0x451) folded = 0x435;
    std::string utf8;
    if (folded < 0x80) {
      utf8 = std::string(1, static_cast<char>(folded));
    } else if (folded < 0x800) {
      utf8 = {static_cast<char>(0xC0 | (folded >> 6)), static_cast<char>(0x80 | (folded & 0x3F))};
    } else if (folded < 0x10000) {
      utf8 = {static_cast<char>(0xE0 | (folded >> 12)), static_cast<char>(0x80 | ((folded >> 6) & 0x3F)),
              static_cast<char>(0x80 | (folded & 0x3F))};
    }
    if (const std::optional<std::string> back = Utf8ToCp1251(utf8); back && back->size() == 1)
      t[static_cast<size_t>(b)] = static_cast<unsigned char>((*back)[0]);
  }
  return t;
}

}  // namespace

const std::array<unsigned char, 256>& Cp1251CaseTable() {
  static const std::array<unsigned char, 256> table = Cp1251Table(false);
  return table;
}

const std::array<unsigned char, 256>& SearchFoldTable() {
  static const std::array<unsigned char, 256> table = Cp1251Table(true);
  return table;
}

}  // namespace kadrion
