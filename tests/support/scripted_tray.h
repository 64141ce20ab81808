#pragma once

#include "platform/tray_icon.h"

namespace kadrion {

// A notification area that a test turns on or off, and whose icon it clicks with Click().
class ScriptedTray : public TrayIcon {
 public:
  bool Available() const override { return available; }
  void SetShown(bool now) override { shown = now; }
  bool Shown() const override { return shown; }
  void ShowTaskbarButton(QWidget&, bool now) override { taskbar_button = now; }
  void Click() { emit LeftClicked(); }

  bool available = true;
  bool shown = false;
  bool taskbar_button = true;
};

}  // namespace kadrion
