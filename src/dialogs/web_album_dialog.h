#pragma once

#include <QString>
#include <vector>

#include "widgets/themed_dialog.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;

namespace kadrion {

class UserDialogs;
struct WindowTheme;

// "Веб-альбом": which albums, into which folder, at what size, with sounds or not, and whether the
// camera's place and facts are taken out. "Сохранить" closes it once a folder is given.
class WebAlbumDialog : public ThemedDialog {
  Q_OBJECT

 public:
  struct Album {
    int key = 0;
    QString name;
  };

  // `open_key` is the open album's (0: none): it is ticked, and only the ticked albums go.
  WebAlbumDialog(const std::vector<Album>& albums, int open_key, UserDialogs& dialogs,
                 const WindowTheme& theme, QWidget* parent = nullptr);

  // The keys of the albums to write; empty for all of them.
  std::vector<int> Selection() const;
  // The folder typed or chosen, absolute ("~" expanded, blanks trimmed); empty when it is none.
  QString Folder() const;
  // The pictures' long side; 0 for their own size.
  int LongSide() const;
  bool Sounds() const;
  bool KeepLocation() const;

  QRadioButton* AllButton() const { return all_; }
  QRadioButton* TickedButton() const { return ticked_; }
  QListWidget* AlbumList() const { return list_; }
  QLineEdit* FolderEdit() const { return folder_edit_; }
  QComboBox* SizeBox() const { return size_; }
  QCheckBox* SoundsBox() const { return sounds_; }
  QCheckBox* PrivacyBox() const { return privacy_; }
  QPushButton* SaveButton() const { return save_; }

 private:
  void TryAccept();

  UserDialogs& dialogs_;
  QRadioButton* all_ = nullptr;
  QRadioButton* ticked_ = nullptr;
  QListWidget* list_ = nullptr;
  QLineEdit* folder_edit_ = nullptr;
  QComboBox* size_ = nullptr;
  QCheckBox* sounds_ = nullptr;
  QCheckBox* privacy_ = nullptr;
  QPushButton* save_ = nullptr;
};

}  // namespace kadrion
