#pragma once

#include <QMenu>

namespace kadrion {

// The picture menu (PopupMenu1) of the sheet's cells.
class PictureMenu : public QMenu {
  Q_OBJECT

 public:
  explicit PictureMenu(QWidget* parent = nullptr);

  // Its items (named N1 ... N8, as the menu's first layout named them).
  QAction* ChooseSound() const { return choose_sound_; }
  QAction* MakeCover() const { return make_cover_; }
  QAction* MakeBackground() const { return make_background_; }
  QAction* SendToDriveA() const { return send_to_drive_a_; }
  QAction* RemoveFromAlbum() const { return remove_from_album_; }
  QAction* DeleteFile() const { return delete_file_; }
  QAction* Properties() const { return properties_; }
  QAction* FindMoved() const { return find_moved_; }
  // Before the menu opens: the items that need a selected picture follow the selection, and a
  // GIF cannot become the background. On search results (`result`) the items that change the
  // picture's album are off: the sheet shows no album of its own.
  void PrepareFor(int selected_index, const QString& selected_path, bool result = false);
  // Whether the open album has pictures whose files are missing: "Найти перемещённые картинки…"
  // (N8) is offered then.
  void SetMissingPictures(bool missing);

 signals:
  // "Удалить из альбома" (false) or "Удалить файл" (true).
  void RemoveChosen(bool delete_file);
  // "Найти перемещённые картинки…".
  void FindMovedChosen();

 private:
  QAction* choose_sound_ = nullptr;
  QAction* make_cover_ = nullptr;
  QAction* make_background_ = nullptr;
  QAction* send_to_drive_a_ = nullptr;
  QAction* remove_from_album_ = nullptr;
  QAction* delete_file_ = nullptr;
  QAction* properties_ = nullptr;
  QAction* find_moved_ = nullptr;
};

}  // namespace kadrion
