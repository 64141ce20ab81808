#pragma once

#include <cstdint>

#include "common/picture_formats.h"
#include "options/option_keys.h"

namespace kadrion {

class OptionsFile;

// The options the windows consult while the program runs. Every default is the key table's, so
// that a missing options file and a missing key mean the same everywhere.
struct OptionsInEffect {
  bool ShowNum = kShowNum.default_value;
  bool ShowFile = kShowFile.default_value;
  bool AskBeforeSave = !kAskSave.default_value;  // AskSave=1 stores without asking
  bool TransparentPanel = kTransparentPanel.default_value;
  bool StartOpen = kStartOpen.default_value;
  int32_t IconSize = kIconSize.default_value;
  bool SoundOnly = kSoundOnly.default_value;
  bool Tray = kTray.default_value;
  bool FileNameDesc = kFileNameDesc.default_value;
  bool AllFormats = kAllFormats.default_value;
  bool SongRound = kSongRound.default_value;
  uint32_t Color = kColor.default_value;
  int32_t Volume = kVolume.default_value;  // percent, 0..kVolumeMax
};

// The rule that tells picture files by their names under AllFormats.
inline FormatRule PictureRule(bool all_formats) {
  return all_formats ? FormatRule::kAllFormats : FormatRule::kClassic;
}

OptionsInEffect ReadOptionsInEffect(const OptionsFile& file);

}  // namespace kadrion
