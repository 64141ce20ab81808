#pragma once

#include <QObject>

class QAction;
class QMenu;
class QToolButton;
class QWidget;

namespace kadrion {

class ToolBar;

// The three small menus of the toolbar: about (PopupMenu2), cover (PopupMenu3) and background
// (PopupMenu4). Each opens below the toolbar: the cover and background menus at their button's
// left edge, the about menu at the window's right edge.
class ToolMenus : public QObject {
  Q_OBJECT

 public:
  explicit ToolMenus(QWidget* window);

  QMenu* About() const { return about_; }
  QMenu* Cover() const { return cover_; }
  QMenu* Background() const { return background_; }
  // The item with objectName `name` in any of the three (N8 ... N16, MenuItem1, MenuItem2).
  QAction* Item(const char* name) const;

  // Opens `menu` under the toolbar at `button`'s left edge; without a button, at the right end of
  // the window. Returns at once.
  void Open(QMenu* menu, const ToolBar& tool_bar, const QToolButton* button) const;

 private:
  QWidget* window_;
  QMenu* about_ = nullptr;
  QMenu* cover_ = nullptr;
  QMenu* background_ = nullptr;
};

}  // namespace kadrion
