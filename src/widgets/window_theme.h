#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <cstdint>

namespace kadrion {

class OptionsFile;

// The untouched design pictures of the caption panel, the sheet and the toolbar.
struct MasterFills {
  QImage caption;
  QImage sheet;
  QImage toolbar;
  // The program's own design pictures.
  static MasterFills Load();
};

// The look every window and dialog wears: the textures tinted towards the base colour, the
// colours derived from it and the caption font. One value, made when the options take effect
// and handed to each window and dialog; nobody reads colours back from another's widgets.
struct WindowTheme {
  uint32_t base = 0;    // the option Color
  MasterFills masters;  // what the textures are tinted from
  QImage caption_fill;  // the caption panel (and the dialogs' background)
  QImage sheet_fill;    // the sheet and the start page
  QImage toolbar_fill;
  QColor window_colour;   // the base colour itself: the window, status bar and scroll bar
  QColor field_colour;    // FieldColor: the spin edits' and dialogs' edit fields
  QColor inverse_colour;  // InverseColor: texts over the textures
  QColor shade_colour;    // ShadeColor: the end of the album plate's gradient
  QFont caption_font;
  QColor caption_text_colour;

  // The theme for base colour `colour` and the caption font of `options`, read over
  // `current_font` (a stored style no reader knows leaves its style as it was).
  static WindowTheme Make(const MasterFills& masters, uint32_t colour, const OptionsFile& options,
                          const QFont& current_font = QFont());
};

// The caption font stored in `options` (name, size and style), read over `current_font`: a stored
// style no reader knows leaves the style as it was.
QFont StoredCaptionFont(const OptionsFile& options, const QFont& current_font);

}  // namespace kadrion
