// The main window's commands that change the album store: adding albums and pictures,
// deleting an album and removing a picture, with the picture menu that leads to the last.

#include <QAction>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSpinBox>
#include <QToolButton>
#include <system_error>

#include "assets/asset_path.h"
#include "dialogs/add_album_dialog.h"
#include "mainwindow/main_window.h"
#include "mainwindow/textured_panel.h"
#include "mainwindow/thumbnail_sheet.h"
#include "platform/user_dialogs.h"
#include "store/album_builder.h"
#include "store/store_error.h"
#include "store/store_rewrite.h"
#include "store/text255.h"

namespace kadrion {
void MainWindow::BuildPictureMenu() {
  picture_menu_ = new QMenu(this);
  picture_menu_->setObjectName(QStringLiteral("PopupMenu1"));
  struct Item {
    const char* name;
    QString caption;
    const char* icon;
  };
  const Item items[] = {
      {"N2", QStringLiteral("Выбрать звук"), "menu_sound.png"},
      {"N4", QStringLiteral("Сделать обложкой"), "menu_cover.png"},
      {"N7", QStringLiteral("Сделать фоном"), "menu_background.png"},
      {"N3", QStringLiteral("Отправить на Диск А"), "menu_floppy.png"},
      {"N5", QStringLiteral("Удалить из альбома"), "menu_remove.png"},
      {"N1", QStringLiteral("Удалить файл"), "menu_delete_file.png"},
      {"N6", QStringLiteral("Свойства"), "menu_properties.png"},
  };
  for (const Item& item : items) {
    QAction* action = picture_menu_->addAction(QIcon(AssetPath(item.icon)), item.caption);
    action->setObjectName(QString::fromLatin1(item.name));
  }
  connect(MenuItem("N5"), &QAction::triggered, this, [this] { RemovePicture(false); });
  connect(MenuItem("N1"), &QAction::triggered, this, [this] { RemovePicture(true); });
  connect(sheet_, &ThumbnailSheet::CellContextMenu, this, [this](int, QPoint position) {
    PopupMenu1Popup();
    picture_menu_->popup(position);
  });
}

QAction* MainWindow::MenuItem(const char* name) const {
  return picture_menu_->findChild<QAction*>(QString::fromLatin1(name));
}

void MainWindow::PopupMenu1Popup() {
  const bool selected = state_.SelectedIndex >= 0;
  for (const char* name : {"N1", "N2", "N3"}) MenuItem(name)->setEnabled(selected);
  if (!selected) return;
  const bool gif = IsExtension(sheet_->Cell(state_.SelectedIndex).path.toStdString(), "GIF");
  MenuItem("N7")->setEnabled(!gif);
}

void MainWindow::ReportUnstorable(const std::vector<std::string>& paths) {
  if (paths.empty()) return;
  QStringList lines;
  for (const std::string& path : paths) lines << QString::fromStdString(path);
  dialogs_.Information(this, QStringLiteral("Эти файлы не вошли в альбом: их путь длиннее 255 знаков или "
                                            "содержит знаки, которые нельзя сохранить в базе:\n") +
                                 lines.join('\n'));
}

void MainWindow::AddAlbum() {
  // The dialog wears the window's current scheme: the caption texture, the column spin edit's
  // field colour and the sound label's text colour.
  const DialogLook look{caption_panel_->Fill(), column_spin_->palette().color(QPalette::Base),
                        sound_label_->palette().color(QPalette::WindowText)};
  AddAlbumDialog dialog(dialogs_, look, this);
  if (dialogs_.RunDialog(dialog) != QDialog::Accepted) return;
  AddedPictures added;
  try {
    added = kadrion::AddAlbum(state_.DatabasePath().toStdString(), dialog.AlbumName().toStdString(),
                              dialog.Folder().toStdString(), dialog.IncludeSubfolders());
  } catch (const TextError& error) {
    dialogs_.Information(this, QStringLiteral("Альбом не создан: название «%1» нельзя сохранить в базе.")
                                   .arg(QString::fromStdString(error.text())));
    return;
  } catch (const std::exception& error) {
    ReportStoreProblem(QString::fromStdString(error.what()));
    return;
  }
  LoadAlbumList();
  ReportUnstorable(added.unstorable);
  if (state_.options.StartOpen && album_selector_->count() > 0) {
    const int last = album_selector_->count() - 1;
    album_selector_->setCurrentIndex(last);
    ComboBoxEx2Click(last);
  }
}

void MainWindow::AddPictures() {
  const QStringList chosen = dialogs_.ChoosePictures(this);
  if (chosen.isEmpty()) return;
  std::vector<std::string> files;
  for (const QString& file : chosen) files.push_back(file.toStdString());
  AddedPictures added;
  try {
    added = kadrion::AddPictures(state_.DatabasePath().toStdString(), shown_album_key_, files);
  } catch (const std::exception& error) {
    ReportStoreProblem(QString::fromStdString(error.what()));
    return;
  }
  const int columns = EffectiveCount(state_.ColumnCount);
  const int n = sheet_->CellCount();
  int row = n / columns + 1;
  int column = n - (row - 1) * columns + 1;
  const Size grid{grid_area_->width(), grid_area_->height()};
  for (size_t i = 0; i < added.stored.size(); ++i) {
    const QString path = QString::fromStdString(added.stored[i]);
    if (QFileInfo::exists(path)) {
      sheet_->BuildCell(column, row, path, added.numbers[i], grid, state_.ColumnCount, state_.RowCount);
    }
    if (column < columns) {
      ++column;
    } else {
      column = 1;
      ++row;
    }
  }
  FitSheetToCells();
  ReportUnstorable(added.unstorable);
}

void MainWindow::DeleteAlbum() {
  if (!dialogs_.Question(this, QStringLiteral("Вы действительно хотите удалить этот альбом?"))) return;
  ForgetCaptions();
  HighlightCell(-1);
  try {
    kadrion::DeleteAlbum(state_.ProgramFolder.toStdString(), shown_album_key_);
  } catch (const StoreError& error) {
    if (error.kind() == StoreError::Kind::kReplaceFailed) {
      dialogs_.Information(this, QString::fromUtf8(kDeleteAlbumErrorText));
    } else {
      ReportStoreProblem(QString::fromStdString(error.what()));
    }
  }
  // Whatever happened, show what the database now holds.
  ClearCells();
  state_.AlbumShown = false;
  shown_album_key_ = 0;
  LoadAlbumList();
  start_page_->show();
  start_page_->raise();
  for (QToolButton* button : album_buttons_) button->setEnabled(false);
  caption_panel_->hide();
}

void MainWindow::RemovePicture(bool delete_file) {
  const int cell = state_.SelectedIndex;
  if (cell < 0 || cell >= sheet_->CellCount()) return;
  const int number = sheet_->Cell(cell).picture_number;
  if (delete_file && !dialogs_.Question(this, QStringLiteral("Вы действительно хотите удалить этот файл?"))) {
    delete_file = false;
  }
  RemovePictureResult result;
  try {
    result =
        kadrion::RemovePicture(state_.ProgramFolder.toStdString(), shown_album_key_, number, delete_file);
  } catch (const StoreError& error) {
    ReportStoreProblem(QString::fromStdString(error.what()));
    return;
  }
  if (result.status == RemovePictureStatus::kFileNotDeleted) {
    dialogs_.Information(this, QString::fromUtf8(kCannotDeleteFileText));
    return;
  }
  if (result.status == RemovePictureStatus::kNoEntry) return;
  // The edits must not later be stored into the picture that has taken the removed one's number.
  if (captions_album_key_ == shown_album_key_) {
    if (captions_picture_ == number) {
      ForgetCaptions();
    } else if (captions_picture_ > number) {
      --captions_picture_;
    }
  }
  sheet_->RemoveCell(cell, number);
  state_.SelectedIndex = -1;
}

}  // namespace kadrion
