#include "options/font_style.h"

namespace kadrion {

std::optional<std::string_view> FontStyleText(const FontStyleFlags& style) {
  int count = int{style.bold} + int{style.italic} + int{style.underline} + int{style.strike_out};
  if (count == 0) return std::string_view();
  if (count > 1) return std::nullopt;
  if (style.bold) return std::string_view("fsBold");
  if (style.italic) return std::string_view("fsItalic");
  if (style.underline) return std::string_view("fsUnderline");
  return std::string_view("fsStrikeOut");
}

std::optional<FontStyleFlags> ParseFontStyle(std::string_view text) {
  FontStyleFlags style;
  if (text.empty()) return style;
  if (text == "fsBold") {
    style.bold = true;
  } else if (text == "fsItalic") {
    style.italic = true;
  } else if (text == "fsUnderline") {
    style.underline = true;
  } else if (text == "fsStrikeOut") {
    style.strike_out = true;
  } else {
    return std::nullopt;
  }
  return style;
}

FontStyleFlags ApplyFontStyleText(std::string_view text, const FontStyleFlags& current) {
  return ParseFontStyle(text).value_or(current);
}

}  // namespace kadrion
