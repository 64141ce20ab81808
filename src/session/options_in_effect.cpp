/*
 * Builds the in-memory options from the options file key by key, through the same key table that
 * gives the struct its defaults.
 */
#include "session/options_in_effect.h"

#include <algorithm>

#include "options/options_file.h"

namespace kadrion {

OptionsInEffect ReadOptionsInEffect(const OptionsFile& file) {
  OptionsInEffect o;
  o.ShowNum = Read(file, kShowNum);
  o.ShowFile = Read(file, kShowFile);
  o.AskBeforeSave = !Read(file, kAskSave);
  o.TransparentPanel = Read(file, kTransparentPanel);
  o.Color = Read(file, kColor);
  o.StartOpen = Read(file, kStartOpen);
  o.IconSize = Read(file, kIconSize);
  o.SoundOnly = Read(file, kSoundOnly);
  o.Tray = Read(file, kTray);
  o.FileNameDesc = Read(file, kFileNameDesc);
  o.AllFormats = Read(file, kAllFormats);
  o.SongRound = Read(file, kSongRound);
  // Volume is clamped into 0..kVolumeMax, so a value of -5 read from the file becomes 0.
  o.Volume = std::clamp(Read(file, kVolume), 0, kVolumeMax);
  return o;
}

}  // namespace kadrion
