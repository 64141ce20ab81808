#pragma once

#include <QMenu>

namespace kadrion {

// The picture menu (PopupMenu1) of the sheet's cells.
class PictureMenu : public QMenu {
  Q_OBJECT

 public:
  explicit PictureMenu(QWidget* parent = nullptr);

  // The item with objectName `name` (N1 ... N8).
  QAction* Item(const char* name) const;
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
};

}  // namespace kadrion
