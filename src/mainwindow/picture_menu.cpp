#include "mainwindow/picture_menu.h"

#include "assets/asset_path.h"
#include "common/path_text_qt.h"

namespace kadrion {

PictureMenu::PictureMenu(QWidget* parent) : QMenu(parent) {
  setObjectName(QStringLiteral("PopupMenu1"));
  setAccessibleName(QStringLiteral("Меню картинки"));
  struct MenuItem {
    QAction* PictureMenu::*item;
    const char* name;
    const char* caption;
    const char* icon;
  };
  constexpr MenuItem kItems[] = {
      {&PictureMenu::choose_sound_, "N2", "Выбрать звук", "menu_sound.png"},
      {&PictureMenu::make_cover_, "N4", "Сделать обложкой", "menu_cover.png"},
      {&PictureMenu::make_background_, "N7", "Сделать фоном", "menu_background.png"},
      {&PictureMenu::send_to_drive_a_, "N3", "Отправить на Диск А", "menu_floppy.png"},
      {&PictureMenu::remove_from_album_, "N5", "Удалить из альбома", "menu_remove.png"},
      {&PictureMenu::delete_file_, "N1", "Удалить файл", "menu_delete_file.png"},
      {&PictureMenu::properties_, "N6", "Свойства", "menu_properties.png"},
  };
  for (const MenuItem& item : kItems) {
    this->*item.item = addAction(QIcon(AssetPath(item.icon)), QString::fromUtf8(item.caption));
    (this->*item.item)->setObjectName(QString::fromLatin1(item.name));
  }
  addSeparator();
  find_moved_ = addAction(QStringLiteral("Найти перемещённые картинки…"));
  find_moved_->setObjectName(QStringLiteral("N8"));
  find_moved_->setEnabled(false);
  connect(find_moved_, &QAction::triggered, this, &PictureMenu::FindMovedChosen);
  connect(remove_from_album_, &QAction::triggered, this, [this] { emit RemoveChosen(false); });
  connect(delete_file_, &QAction::triggered, this, [this] { emit RemoveChosen(true); });
}

void PictureMenu::SetMissingPictures(bool missing) { find_moved_->setEnabled(missing); }

void PictureMenu::PrepareFor(int selected_index, const QString& selected_path, bool result) {
  const bool selected = selected_index >= 0;
  send_to_drive_a_->setEnabled(selected);
  for (QAction* item : {delete_file_, choose_sound_}) item->setEnabled(selected && !result);
  for (QAction* item : {make_cover_, remove_from_album_}) item->setEnabled(!result);
  if (result) {
    make_background_->setEnabled(false);
  } else if (selected) {
    make_background_->setEnabled(!IsExtension(selected_path, "GIF"));
  }
}

}  // namespace kadrion
