#include "mainwindow/picture_menu.h"

#include "assets/asset_path.h"
#include "common/path_text_qt.h"

namespace kadrion {

PictureMenu::PictureMenu(QWidget* parent) : QMenu(parent) {
  setObjectName(QStringLiteral("PopupMenu1"));
  setAccessibleName(QStringLiteral("Меню картинки"));
  struct MenuItem {
    const char* name;
    const char* caption;
    const char* icon;
  };
  constexpr MenuItem kItems[] = {
      {"N2", "Выбрать звук", "menu_sound.png"},        {"N4", "Сделать обложкой", "menu_cover.png"},
      {"N7", "Сделать фоном", "menu_background.png"},  {"N3", "Отправить на Диск А", "menu_floppy.png"},
      {"N5", "Удалить из альбома", "menu_remove.png"}, {"N1", "Удалить файл", "menu_delete_file.png"},
      {"N6", "Свойства", "menu_properties.png"},
  };
  for (const MenuItem& item : kItems) {
    QAction* action = addAction(QIcon(AssetPath(item.icon)), QString::fromUtf8(item.caption));
    action->setObjectName(QString::fromLatin1(item.name));
  }
  addSeparator();
  QAction* find_moved = addAction(QStringLiteral("Найти перемещённые картинки…"));
  find_moved->setObjectName(QStringLiteral("N8"));
  find_moved->setEnabled(false);
  connect(find_moved, &QAction::triggered, this, &PictureMenu::FindMovedChosen);
  connect(Item("N5"), &QAction::triggered, this, [this] { emit RemoveChosen(false); });
  connect(Item("N1"), &QAction::triggered, this, [this] { emit RemoveChosen(true); });
}

void PictureMenu::SetMissingPictures(bool missing) { Item("N8")->setEnabled(missing); }

QAction* PictureMenu::Item(const char* name) const { return findChild<QAction*>(QString::fromLatin1(name)); }

void PictureMenu::PrepareFor(int selected_index, const QString& selected_path, bool result) {
  const bool selected = selected_index >= 0;
  Item("N3")->setEnabled(selected);
  for (const char* name : {"N1", "N2"}) Item(name)->setEnabled(selected && !result);
  for (const char* name : {"N4", "N5"}) Item(name)->setEnabled(!result);
  if (result) {
    Item("N7")->setEnabled(false);
  } else if (selected) {
    Item("N7")->setEnabled(!IsExtension(selected_path, "GIF"));
  }
}

}  // namespace kadrion
