#pragma once

#include <optional>
#include <string_view>

namespace kadrion {

// The styles of the caption font. The options file holds at most one of them.
struct FontStyleFlags {
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool strike_out = false;

  friend bool operator==(const FontStyleFlags&, const FontStyleFlags&) = default;
};

// The stored text of a style: "fsBold", "fsItalic", "fsUnderline" or "fsStrikeOut" for exactly
// one style, "" for none; nothing for two or more, which are not stored (the old value stays).
std::optional<std::string_view> FontStyleText(const FontStyleFlags& style);

// The style a stored text sets: "" the regular style, one of the four names (letter case
// included) that single style; nothing for any other text, which leaves the style as it was.
std::optional<FontStyleFlags> ParseFontStyle(std::string_view text);

// `current` after reading `text` with the rule of ParseFontStyle.
FontStyleFlags ApplyFontStyleText(std::string_view text, const FontStyleFlags& current);

}  // namespace kadrion
