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
  // Their items (named N8 ... N16, MenuItem1 and MenuItem2, as the menus' first layout named them).
  QAction* Help() const { return help_; }
  QAction* NextVersion() const { return next_version_; }
  QAction* AboutProgram() const { return about_program_; }
  QAction* ChooseCover() const { return choose_cover_; }
  QAction* ViewCover() const { return view_cover_; }
  QAction* RemoveCover() const { return remove_cover_; }
  QAction* ChooseBackground() const { return choose_background_; }
  QAction* ViewBackground() const { return view_background_; }
  QAction* RemoveBackground() const { return remove_background_; }

  // Opens `menu` under the toolbar at `button`'s left edge; without a button, at the right end of
  // the window. Returns at once.
  void Open(QMenu* menu, const ToolBar& tool_bar, const QToolButton* button) const;

 private:
  QWidget* window_;
  QMenu* about_ = nullptr;
  QMenu* cover_ = nullptr;
  QMenu* background_ = nullptr;
  QAction* help_ = nullptr;
  QAction* next_version_ = nullptr;
  QAction* about_program_ = nullptr;
  QAction* choose_cover_ = nullptr;
  QAction* view_cover_ = nullptr;
  QAction* remove_cover_ = nullptr;
  QAction* choose_background_ = nullptr;
  QAction* view_background_ = nullptr;
  QAction* remove_background_ = nullptr;
};

}  // namespace kadrion
