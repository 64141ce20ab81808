#pragma once

#include <QString>
#include <cstdint>

namespace kadrion {

// Options the main window consults while it runs, filled from the options file.
struct AppliedOptions {
  bool ShowNum = true;
  bool ShowFile = true;
  bool AskBeforeSave = false;
  bool TransparentPanel = false;
  bool StartOpen = true;
  int32_t IconSize = 70;
  bool SoundOnly = false;
  bool Tray = false;
  bool FileNameDesc = false;
  bool SongRound = false;
  uint32_t Color = 16111814;  // RGB(198, 216, 245)
};

// State shared by the main window, the viewer and the cover window. One object per running
// program, owned by the main window and handed to the others by reference.
struct SharedState {
  QString ProgramFolder;  // without a trailing separator
  int SelectedIndex = -1;
  bool CaptionsDirty = false;
  bool EditFocusHeld = false;
  bool SoundOn = true;
  int ColumnCount = 10;
  int RowCount = 4;
  AppliedOptions options;
  bool AlbumShown = false;
  bool AlbumHasBackground = false;
  bool CoverMayClose = false;

  QString DataFile(const QString& name) const { return ProgramFolder + '/' + name; }
  QString DatabasePath() const { return DataFile(QStringLiteral("Photos.dat")); }
  QString OptionsPath() const { return DataFile(QStringLiteral("PhotoOptions.ini")); }
};

}  // namespace kadrion
