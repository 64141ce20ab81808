#pragma once

#include <array>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kadrion {

inline constexpr size_t kText255Size = 255;

// The fixed 255-byte text field of the album database.
using Text255 = std::array<char, kText255Size>;

// Puts `bytes` (at most 255 of them) into the field and pads it with zero bytes to its end; the
// field may be 255 bytes inside a record or an entry.
void WriteText255(std::string_view bytes, char* field);
void WriteText255(std::string_view bytes, Text255& field);

// The bytes before the first zero byte; all 255 when the field holds no zero byte.
std::string ReadText255(const Text255& field);

// A text that the database cannot hold: longer than 255 bytes once encoded, or with
// characters that Windows-1251 cannot represent. The message names the text.
class TextError : public std::runtime_error {
 public:
  TextError(std::string text, const std::string& message)
      : std::runtime_error(message), text_(std::move(text)) {}
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

// The Windows-1251 bytes of a UTF-8 text that is to be stored in a field of at most 255
// bytes; throws TextError (never cuts or substitutes) when it cannot be stored.
std::string EncodeStoredText(std::string_view utf8);

}  // namespace kadrion
