#pragma once

#include <functional>

#include "mainwindow/window_parts.h"

class QObject;

namespace kadrion {

class AlbumView;
struct SettingsChoices;

// The settings button (SpeedButton8Click): runs the settings dialog; after OK stores every choice
// in one replacement of the options file and shows the new cell look at once; then, after OK or
// Cancel, puts the stored options into effect. No widget of its own.
class SettingsCommand {
 public:
  // `apply_options` is the window's ApplyOptions; `preview_volume` hears the volume slider move.
  SettingsCommand(const MainWindowParts& parts, const WindowBands& bands, AlbumView& album,
                  std::function<void()> apply_options, std::function<void(int)> preview_volume);

  void Run();

 private:
  // Writes the choices in the order the options are kept; throws when the file cannot be written.
  void Store(const SettingsChoices& choices);

  const ProgramFiles& files_;
  OptionsInEffect& options_;
  UserDialogs& dialogs_;
  ErrorBoundary& boundary_;
  WindowBands bands_;
  AlbumView& album_;
  std::function<void()> apply_options_;
  std::function<void(int)> preview_volume_;
};

}  // namespace kadrion
