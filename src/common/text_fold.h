#pragma once

#include <array>
#include <string>
#include <string_view>

namespace kadrion {

// Comparing texts without regard to letter case, for the scripts Windows-1251 holds.

// Marks a byte that does not start a valid UTF-8 sequence: above every real character, so that
// names the store could not hold anyway still compare in a fixed way.
inline constexpr char32_t kStrayByteBase = 0x110000;

// The character of the UTF-8 text `s` at byte `i`, advancing `i` past it. A byte that starts no
// valid sequence (overlong forms and surrogates included) gives kStrayByteBase + that byte.
char32_t NextCharacter(std::string_view s, size_t& i);

// Lower case for Latin and Cyrillic and their neighbours in Latin-1 and Greek; other characters
// are given back as they are.
char32_t FoldCase(char32_t c);

// The characters of a UTF-8 text with their case folded: equal for two names that differ only in
// letter case. Folding keeps the length of each character's UTF-8 form, so two texts of different
// byte lengths never fold to the same.
std::u32string FoldedText(std::string_view utf8);
// The same into `folded`, whose memory is reused.
void FoldText(std::string_view utf8, std::u32string& folded);

// For each Windows-1251 byte, the byte of its character in lower case (FoldCase's).
const std::array<unsigned char, 256>& Cp1251CaseTable();

// For each Windows-1251 byte, the byte it is searched as: letters in lower case, "ё" as "е".
// Searching the folded bytes of a text for the folded bytes of a word finds the word whatever
// its case and whichever of the two letters it is spelled with.
const std::array<unsigned char, 256>& SearchFoldTable();

}  // namespace kadrion
