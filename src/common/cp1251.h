#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kadrion {

// Texts live in memory as UTF-8 and on disk as Windows-1251.

// The Windows-1251 bytes of a UTF-8 text, or nothing when the text holds a character that
// Windows-1251 cannot represent (or is not valid UTF-8).
std::optional<std::string> Utf8ToCp1251(std::string_view utf8);

// The UTF-8 text of Windows-1251 bytes. The one byte Windows-1251 leaves undefined (0x98)
// becomes U+FFFD, so any byte string gives a valid text.
std::string Cp1251ToUtf8(std::string_view bytes);

// The characters of a UTF-8 text that Windows-1251 cannot represent, each once, in order
// of appearance; empty when the whole text can be stored.
std::string UnrepresentableCharacters(std::string_view utf8);

}  // namespace kadrion
