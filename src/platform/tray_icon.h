#pragma once

#include <QIcon>
#include <QObject>
#include <memory>

class QSystemTrayIcon;
class QWidget;

namespace kadrion {

// The program's icon in the desktop's notification area, with the tip "Кадрион". A left click on
// it is told; any other click is not (it has no menu). The program uses the Qt implementation;
// tests hand in one they click themselves.
class TrayIcon : public QObject {
  Q_OBJECT

 public:
  // The desktop has a notification area to put the icon in.
  virtual bool Available() const = 0;
  // Adds or removes the icon; adding it twice or removing it when absent changes nothing.
  virtual void SetShown(bool shown) = 0;
  virtual bool Shown() const = 0;
  // Shows or hides `window`'s button on the taskbar (the window itself stays as it is). Asked
  // again whenever the window is shown, since some desktops forget it when a window is unmapped.
  virtual void ShowTaskbarButton(QWidget& window, bool shown) = 0;

 signals:
  // The left mouse button was released over the icon.
  void LeftClicked();
};

// QSystemTrayIcon showing `icon`; made when first shown.
class QtTrayIcon : public TrayIcon {
  Q_OBJECT

 public:
  explicit QtTrayIcon(const QIcon& icon);
  ~QtTrayIcon() override;

  bool Available() const override;
  void SetShown(bool shown) override;
  bool Shown() const override;
  // On X11: the window's _NET_WM_STATE_SKIP_TASKBAR, asked of the window manager; elsewhere nothing.
  void ShowTaskbarButton(QWidget& window, bool shown) override;

 private:
  QIcon picture_;
  std::unique_ptr<QSystemTrayIcon> icon_;
};

}  // namespace kadrion
