/*
 * Builds the WindowTheme. Each master picture is tinted towards the base colour, the colours
 * derived from it pass through ToQColor, and the caption font and text colour are read from the
 * options.
 */
#include "widgets/window_theme.h"

#include <algorithm>

#include "assets/asset_path.h"
#include "options/colour.h"
#include "options/font_style.h"
#include "options/option_keys.h"
#include "options/options_file.h"
#include "widgets/colour_scheme.h"

namespace kadrion {

QFont StoredCaptionFont(const OptionsFile& options, const QFont& current_font) {
  QFont font = current_font;
  font.setFamily(QString::fromStdString(Read(options, kFontName)));
  // A stored size below 1 becomes 1, since a point size must be positive.
  font.setPointSize(std::max(Read(options, kFontSize), 1));
  // The flags are copied out and written back because ApplyFontStyleText works on FontStyleFlags,
  // not on a QFont.
  FontStyleFlags style{font.bold(), font.italic(), font.underline(), font.strikeOut()};
  style = ApplyFontStyleText(Read(options, kFontStyle), style);
  font.setBold(style.bold);
  font.setItalic(style.italic);
  font.setUnderline(style.underline);
  font.setStrikeOut(style.strike_out);
  return font;
}

MasterFills MasterFills::Load() {
  // A picture that fails to load gives a null QImage, which TintPicture hands back unchanged.
  return {QImage(AssetPath("caption.png")), QImage(AssetPath("sheet.png")), QImage(AssetPath("toolbar.png"))};
}

WindowTheme WindowTheme::Make(const MasterFills& masters, uint32_t colour, const OptionsFile& options,
                              const QFont& current_font) {
  WindowTheme theme;
  theme.base = colour;
  theme.masters = masters;
  theme.caption_fill = TintPicture(masters.caption, colour);
  theme.sheet_fill = TintPicture(masters.sheet, colour);
  theme.toolbar_fill = TintPicture(masters.toolbar, colour);
  theme.window_colour = ToQColor(colour);
  theme.field_colour = ToQColor(FieldColor(colour));
  theme.inverse_colour = ToQColor(InverseColor(colour));
  theme.shade_colour = ToQColor(ShadeColor(colour));

  theme.caption_font = StoredCaptionFont(options, current_font);
  theme.caption_text_colour = ToQColor(Read(options, kFontColor));
  return theme;
}

}  // namespace kadrion
