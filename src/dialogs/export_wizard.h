#pragma once

#include <QString>
#include <functional>
#include <vector>

#include "widgets/themed_dialog.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace kadrion {

class UserDialogs;
struct WindowTheme;

// The three steps of the export wizard. Each is 388 x 254 on the caption texture, with "Дальше"
// (accept) and "Отмена" (reject).

// "Экспорт" (TForm10): what the export is, and whether all albums go or some are chosen.
class ExportStartDialog : public ThemedDialog {
  Q_OBJECT

 public:
  // `next` runs on "Дальше" while this dialog stays open; false makes the wizard end cancelled.
  ExportStartDialog(const WindowTheme& theme, std::function<bool()> next, QWidget* parent = nullptr);

  bool ChooseAlbums() const;
  QRadioButton* AllButton() const { return all_; }
  QRadioButton* ChooseButton() const { return choose_; }
  QPushButton* NextButton() const { return next_button_; }

 private:
  std::function<bool()> next_;
  QRadioButton* all_ = nullptr;
  QRadioButton* choose_ = nullptr;
  QPushButton* next_button_ = nullptr;
};

// "Выбор альбомов для экспорта" (TForm11): one check box per album, seven to a column.
class ExportAlbumsDialog : public ThemedDialog {
  Q_OBJECT

 public:
  static constexpr int kPerColumn = 7;

  ExportAlbumsDialog(const std::vector<QString>& album_names, const WindowTheme& theme,
                     QWidget* parent = nullptr);

  // The keys (position + 1) of the ticked albums, in list order.
  std::vector<int> Selection() const;
  const std::vector<QCheckBox*>& Boxes() const { return boxes_; }
  QPushButton* NextButton() const { return next_button_; }

 private:
  std::vector<QCheckBox*> boxes_;
  QPushButton* next_button_ = nullptr;
};

// "Куда экспортировать" (TForm14): the folder, typed or chosen; Enter in the field is "Дальше".
class ExportFolderDialog : public ThemedDialog {
  Q_OBJECT

 public:
  ExportFolderDialog(UserDialogs& dialogs, const WindowTheme& theme, QWidget* parent = nullptr);

  // The folder typed or chosen, absolute ("~" expanded, blanks trimmed); empty when it is none.
  QString Folder() const;
  QLineEdit* FolderEdit() const { return folder_edit_; }
  QPushButton* ChooseButton() const { return choose_; }
  QPushButton* NextButton() const { return next_button_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // "Дальше": closes with the folder, or says why it is none and stays.
  void TryAccept();

  UserDialogs& dialogs_;
  QLineEdit* folder_edit_ = nullptr;
  QPushButton* choose_ = nullptr;
  QPushButton* next_button_ = nullptr;
};

}  // namespace kadrion
