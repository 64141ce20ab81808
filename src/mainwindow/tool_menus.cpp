/*
 * Builds the toolbar's three popup menus from item tables and opens one under the toolbar.
 * MakeMenu writes each new action into the ToolMenus field whose address its row gives, so the
 * accessors return real actions once the constructor has run. Open only works out a global point
 * and calls popup, so it never waits for the menu to close.
 */
#include "mainwindow/tool_menus.h"

#include <QAction>
#include <QMenu>
#include <QToolButton>

#include "mainwindow/tool_bar.h"

namespace kadrion {
namespace {

struct MenuItem {
  QAction** item;  // null: a separator
  const char* name;
  const char* caption;
};

QMenu* MakeMenu(QWidget* window, const char* name, const QString& accessible_name,
                std::initializer_list<MenuItem> items) {
  auto* menu = new QMenu(window);
  menu->setObjectName(QString::fromLatin1(name));
  menu->setAccessibleName(accessible_name);
  for (const MenuItem& item : items) {
    if (item.item == nullptr) {
      menu->addSeparator();
      continue;
    }
    *item.item = menu->addAction(QString::fromUtf8(item.caption));
    (*item.item)->setObjectName(QString::fromLatin1(item.name));
  }
  return menu;
}

}  // namespace

ToolMenus::ToolMenus(QWidget* window) : QObject(window), window_(window) {
  about_ = MakeMenu(window, "PopupMenu2", QStringLiteral("Меню «О программе»"),
                    {{&help_, "N8", "Справка"},
                     {nullptr, "", ""},
                     {&next_version_, "N10", "О следующей версии"},
                     {nullptr, "", ""},
                     {&about_program_, "N9", "О программе"}});
  // Help is not written yet: the item shows where it will be.
  help_->setEnabled(false);
  // The shortcut sits on a disabled action, so F1 does nothing until the item is enabled.
  help_->setShortcut(QKeySequence(Qt::Key_F1));
  cover_ = MakeMenu(window, "PopupMenu3", QStringLiteral("Меню обложки"),
                    {{&choose_cover_, "N13", "Выбрать"},
                     {&view_cover_, "N14", "Просмотреть"},
                     {&remove_cover_, "N15", "Удалить"}});
  background_ = MakeMenu(window, "PopupMenu4", QStringLiteral("Меню фона"),
                         {{&choose_background_, "MenuItem1", "Выбрать"},
                          {&view_background_, "MenuItem2", "Просмотреть"},
                          {&remove_background_, "N16", "Удалить"}});
}

void ToolMenus::Open(QMenu* menu, const ToolBar& tool_bar, const QToolButton* button) const {
  const int left = button ? button->x() : window_->width();
  // The toolbar's bottom-left corner in window coordinates gives the menu's top edge.
  const QPoint corner = tool_bar.mapTo(window_, QPoint(0, tool_bar.height()));
  // With a button, x is the button's x plus the toolbar's left offset: a toolbar at (0, 30), 40
  // high, with a button at x 120 gives the window point (120, 70). Without one, x is the window's
  // width with no offset, so the menu starts at the window's right edge.
  menu->popup(window_->mapToGlobal(QPoint(left + (button ? corner.x() : 0), corner.y())));
}

}  // namespace kadrion
