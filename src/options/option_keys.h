#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "common/program_file_names.h"
#include "options/colour.h"
#include "options/options_file.h"

namespace kadrion {

// Every option of PhotoOptions.ini with the default its readers pass. Callers go through the
// Read/Write helpers below and never spell a key or a default themselves.

inline constexpr std::string_view kSettings = "Settings";

struct IntOption {
  std::string_view key;
  int32_t default_value;
};
struct BoolOption {
  std::string_view key;
  bool default_value;
};
struct TextOption {
  std::string_view key;
  std::string_view default_value;
};
// Stored as a signed decimal of the 32-bit colour (0x80000008 as -2147483640).
struct ColorOption {
  std::string_view key;
  uint32_t default_value;
};
// A window extent whose default is the screen's extent less an offset.
struct ScreenSizeOption {
  std::string_view key;
  int32_t screen_offset;
};
// A file path whose default is a file of the program folder.
struct ProgramFileOption {
  std::string_view key;
  std::string_view default_file_name;
};

// Start-up.
inline constexpr TextOption kVersion{"Version", "0"};
inline constexpr std::string_view kCurrentVersion = "3.0";  // what the version check writes
inline constexpr IntOption kCountWidth{"CountWidth", 10};   // grid columns, 0..20
inline constexpr IntOption kCountHeight{"CountHeight", 4};  // grid rows, 0..10
inline constexpr IntOption kWindowLeft{"WindowLeft", 50};
inline constexpr IntOption kWindowTop{"WindowTop", 50};
inline constexpr ScreenSizeOption kWindowWidth{"WindowWidth", 100};
inline constexpr ScreenSizeOption kWindowHeight{"WindowHeight", 150};

// Caption font: ApplyOptions, the viewer and the settings dialog pass the same defaults except
// for the colour, which the dialog starts from the system's window-text colour.
inline constexpr TextOption kFontName{"FontName", "MS Sans Serif"};
inline constexpr IntOption kFontSize{"FontSize", 8};
inline constexpr ColorOption kFontColor{"FontColor", 0};
inline constexpr ColorOption kFontColorInDialog{"FontColor", kWindowTextSystemColor};
inline constexpr TextOption kFontStyle{"FontStyle", ""};  // see font_style.h

// Check boxes of the settings dialog.
inline constexpr BoolOption kSlideRound{"SlideRound", true};  // read by the dialog alone
inline constexpr BoolOption kShowNum{"ShowNum", true};
inline constexpr BoolOption kShowFile{"ShowFile", true};
inline constexpr BoolOption kAskSave{"AskSave", true};  // true: store edited captions without asking
inline constexpr BoolOption kTransparentPanel{"TransparentPanel", false};
inline constexpr BoolOption kStartOpen{"StartOpen", true};
inline constexpr BoolOption kTray{"Tray", false};
inline constexpr BoolOption kSongRound{"SongRound", false};
inline constexpr BoolOption kSoundOnly{"SoundOnly", false};
inline constexpr BoolOption kFileNameDesc{"FileNameDesc", false};
// Pictures of every format of the table (HEIC, PNG, ".jpeg" ...), told by their whole extension;
// off: BMP, JPG and GIF by the last three letters of a name, as albums have always been made.
inline constexpr BoolOption kAllFormats{"AllFormats", false};

// Colour scheme: the main window uses Color alone; the slider positions only put the dialog's
// sliders back (ranges in colour.h).
inline constexpr ColorOption kColor{"Color", kTintBase};  // 16111814
inline constexpr IntOption kOttenok{"Ottenok", 1};        // hue, 0..kHueMax
inline constexpr IntOption kKontrast{"Kontrast", 1};      // contrast, 0..kContrastMax
inline constexpr IntOption kYarkost{"Yarkost", 1};        // brightness, 0..kBrightnessMax

// Start-page row height and cover size. The main window uses any stored value; the dialog's
// slider offers kIconSizeMin..kIconSizeMax.
inline constexpr IntOption kIconSize{"IconSize", 70};
inline constexpr int32_t kIconSizeMin = 20;
inline constexpr int32_t kIconSizeMax = 130;

// Loudness of the album's music and the pictures' sounds, in percent (the settings dialog's
// volume slider).
inline constexpr IntOption kVolume{"Volume", 50};
inline constexpr int32_t kVolumeMax = 100;

// The folder an export made this copy for (written by the export into the copy's options). A copy
// started from another folder reads the database's paths under it as lying under its own folder.
inline constexpr TextOption kExportFolder{"ExportFolder", ""};

// The default cover of albums; the cover window falls back to the program folder's Obl.dat.
inline constexpr ProgramFileOption kOblogka{"Oblogka", kDefaultCoverFileName};

inline int32_t Read(const OptionsFile& file, const IntOption& option) {
  return file.ReadInteger(kSettings, option.key, option.default_value);
}
inline bool Read(const OptionsFile& file, const BoolOption& option) {
  return file.ReadBool(kSettings, option.key, option.default_value);
}
inline std::string Read(const OptionsFile& file, const TextOption& option) {
  return file.ReadText(kSettings, option.key, option.default_value);
}
inline uint32_t Read(const OptionsFile& file, const ColorOption& option) {
  return static_cast<uint32_t>(
      file.ReadInteger(kSettings, option.key, static_cast<int32_t>(option.default_value)));
}
inline int32_t Read(const OptionsFile& file, const ScreenSizeOption& option, int32_t screen_extent) {
  return file.ReadInteger(kSettings, option.key, screen_extent - option.screen_offset);
}
inline std::string Read(const OptionsFile& file, const ProgramFileOption& option,
                        const std::filesystem::path& program_folder) {
  return file.ReadText(kSettings, option.key, (program_folder / option.default_file_name).string());
}

inline void Write(OptionsFile& file, const IntOption& option, int32_t value) {
  file.WriteInteger(kSettings, option.key, value);
}
inline void Write(OptionsFile& file, const BoolOption& option, bool value) {
  file.WriteBool(kSettings, option.key, value);
}
inline void Write(OptionsFile& file, const TextOption& option, std::string_view value) {
  file.WriteText(kSettings, option.key, value);
}
inline void Write(OptionsFile::Edit& edit, const TextOption& option, std::string_view value) {
  edit.WriteText(kSettings, option.key, value);
}
inline void Write(OptionsFile& file, const ColorOption& option, uint32_t value) {
  file.WriteInteger(kSettings, option.key, static_cast<int32_t>(value));
}
inline void Write(OptionsFile& file, const ScreenSizeOption& option, int32_t value) {
  file.WriteInteger(kSettings, option.key, value);
}
inline void Write(OptionsFile& file, const ProgramFileOption& option, std::string_view path) {
  file.WriteText(kSettings, option.key, path);
}

}  // namespace kadrion
