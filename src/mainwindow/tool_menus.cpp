#include "mainwindow/tool_menus.h"

#include <QAction>
#include <QMenu>
#include <QToolButton>

#include "mainwindow/tool_bar.h"

namespace kadrion {
namespace {

struct MenuItem {
  const char* name;  // empty: a separator
  const char* caption;
};

QMenu* MakeMenu(QWidget* window, const char* name, const QString& accessible_name,
                std::initializer_list<MenuItem> items) {
  auto* menu = new QMenu(window);
  menu->setObjectName(QString::fromLatin1(name));
  menu->setAccessibleName(accessible_name);
  for (const MenuItem& item : items) {
    if (*item.name == '\0') {
      menu->addSeparator();
      continue;
    }
    QAction* action = menu->addAction(QString::fromUtf8(item.caption));
    action->setObjectName(QString::fromLatin1(item.name));
  }
  return menu;
}

}  // namespace

ToolMenus::ToolMenus(QWidget* window) : QObject(window), window_(window) {
  about_ =
      MakeMenu(window, "PopupMenu2", QStringLiteral("Меню «О программе»"),
               {{"N8", "Справка"}, {"", ""}, {"N10", "О следующей версии"}, {"", ""}, {"N9", "О программе"}});
  // Help is not written yet: the item shows where it will be.
  Item("N8")->setEnabled(false);
  Item("N8")->setShortcut(QKeySequence(Qt::Key_F1));
  cover_ = MakeMenu(window, "PopupMenu3", QStringLiteral("Меню обложки"),
                    {{"N13", "Выбрать"}, {"N14", "Просмотреть"}, {"N15", "Удалить"}});
  background_ = MakeMenu(window, "PopupMenu4", QStringLiteral("Меню фона"),
                         {{"MenuItem1", "Выбрать"}, {"MenuItem2", "Просмотреть"}, {"N16", "Удалить"}});
}

QAction* ToolMenus::Item(const char* name) const {
  for (const QMenu* menu : {about_, cover_, background_}) {
    if (auto* action = menu->findChild<QAction*>(QString::fromLatin1(name))) return action;
  }
  return nullptr;
}

void ToolMenus::Open(QMenu* menu, const ToolBar& tool_bar, const QToolButton* button) const {
  const int left = button ? button->x() : window_->width();
  const QPoint corner = tool_bar.mapTo(window_, QPoint(0, tool_bar.height()));
  menu->popup(window_->mapToGlobal(QPoint(left + (button ? corner.x() : 0), corner.y())));
}

}  // namespace kadrion
