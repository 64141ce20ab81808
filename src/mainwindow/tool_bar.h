#pragma once

#include <QImage>
#include <vector>

#include "store/store_reader.h"
#include "widgets/textured_panel.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class QToolButton;

namespace kadrion {

class ToolbarMore;
class WalkedSelector;
struct WindowLayout;
struct WindowTheme;

// The commands of the toolbar's buttons, left to right.
enum class ToolCommand {
  kAddAlbum,        // SpeedButton1
  kRenameAlbum,     // SpeedButton3
  kDeleteAlbum,     // SpeedButton4
  kSound,           // SpeedButton6: the only one that leaves the pending captions alone
  kCoverMenu,       // SpeedButton7
  kBackgroundMenu,  // SpeedButton12
  kAlbumMusic,      // SpeedButton19
  kSlideShow,       // SpeedButton9
  kAddPictures,     // SpeedButton10
  kWebAlbum,        // WebAlbumButton
  kExport,          // SpeedButton11
  kSettings,        // SpeedButton8
  kAboutMenu,       // SpeedButton5
};

// The main window's toolbar (ToolBar1): the album plate and selector, the album commands, the
// grid's column and row spin edits, the sound toggle and, at the right edge, the web album, export,
// settings and about. Built from one table.
class ToolBar : public TexturedPanel {
  Q_OBJECT

 public:
  static constexpr int kButtonTop = 2;

  explicit ToolBar(QWidget* parent = nullptr);

  QComboBox* AlbumSelector() const;
  // The selector is being walked with the keys or the wheel while its list is closed: what it
  // chooses opens and the focus stays with it.
  bool AlbumSelectorWalked() const;
  QSpinBox* ColumnSpin() const { return column_spin_; }
  QSpinBox* RowSpin() const { return row_spin_; }
  // The search field in the free space before the right-hand buttons (SearchEdit).
  QLineEdit* SearchEdit() const { return search_edit_; }
  QToolButton* SoundButton() const { return sound_button_; }
  QLabel* SoundLabel() const { return sound_label_; }
  // The button with objectName `name` (SpeedButton1 ...).
  QToolButton* Button(const char* name) const;
  // The button of `command`.
  QToolButton* Button(ToolCommand command) const;
  const std::vector<QToolButton*>& Buttons() const { return buttons_; }
  // The commands and spin edits left to right, then "Ещё": the order Tab takes.
  std::vector<QWidget*> TabOrder() const;
  // The overflow button "Ещё": the buttons a narrow window has no room for.
  ToolbarMore* More() const { return more_; }
  // Where a menu of `command` opens: at its button, or at "Ещё" while the button is in its menu.
  const QToolButton* MenuAnchor(ToolCommand command) const;

  // The album selector lists `albums` with the no-cover icon and shows none of them.
  void ListAlbums(const std::vector<AlbumListItem>& albums);
  // The album at `index` gets its cover, shrunk, as its icon; a null cover: the no-cover icon.
  void SetAlbumCover(int index, const QImage& cover);
  // The commands that need an open album.
  void EnableAlbumCommands(bool enabled);
  // `count` search results are on the sheet: the selector says "Найдено: N" (no album of the list
  // is chosen), and of the album commands only the slide show stays, while there is a picture.
  void ShowResults(int count);
  // The results went: the selector says nothing of them any more.
  void EndResults();
  // The right-hand buttons, the search field and the sound label follow the window's width; in a
  // window too narrow for every button, those that do not fit go into "Ещё".
  void Place(const WindowLayout& layout);
  void ApplyTheme(const WindowTheme& theme);
  // The sound label reads "вкл" or "выкл", centred under the sound button.
  void ShowSoundOn(bool on);

 signals:
  // Escape was released on the album selector or a spin edit.
  void EscapeReleased();
  // A button was clicked: its command is to run.
  void CommandChosen(ToolCommand command);
  // Enter in the search field: every album's captions are to be searched for `text`.
  void SearchWanted(const QString& text);
  // Escape in the search field: the album shown before the search comes back.
  void SearchLeft();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The selector and the spin edits: the wheel and Escape they do not keep.
  void WatchInputControl(QWidget* control);

  GradientLabel* album_plate_ = nullptr;
  WalkedSelector* album_selector_ = nullptr;
  QSpinBox* column_spin_ = nullptr;
  QSpinBox* row_spin_ = nullptr;
  QLineEdit* search_edit_ = nullptr;
  QToolButton* sound_button_ = nullptr;
  QLabel* sound_label_ = nullptr;
  std::vector<QToolButton*> buttons_;
  std::vector<QToolButton*> album_buttons_;  // enabled once an album is open
  std::vector<QWidget*> row_;                // the buttons and spin edits, left to right
  size_t right_hand_ = 0;                    // how many of them stay at the right end
  ToolbarMore* more_ = nullptr;
};

}  // namespace kadrion
