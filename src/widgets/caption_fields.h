#pragma once

#include <QDate>
#include <QRect>
#include <QString>
#include <QWidget>
#include <array>
#include <functional>
#include <vector>

#include "session/pending_captions.h"

class QLabel;
class QLineEdit;
class QTimer;
class QToolButton;

namespace kadrion {

class UserDialogs;

// Where the controls of a window's caption fields stand, and the names they carry there.
struct CaptionFieldsLayout {
  std::array<int, 3> label_tops;
  std::array<int, 3> edit_tops;
  int edit_left = 88;
  int edit_height = 22;
  int scroll_button_width = 15;
  QSize scroll_icon_size;  // empty: the button's own
  QRect date_button;
  const char* date_button_name;
  const char* timer_name;
};

// The three caption edits (Edit1 title, Edit2 date, Edit3 description) with their labels, the
// date button and the six text-scroll arrows (SpeedButton13 ... 18) with their 50 ms timer: what
// the main window's and the viewer's caption panels are made of. It shows texts and tells what the
// user changed; what is stored, and where, is the caption flow's business.
//
// Text scrolling changes only what an edit shows: the characters a left arrow hides are kept
// aside, Texts() still gives the whole text, and scrolling never marks anything edited. What the
// user types into a scrolled edit changes the part in view; the hidden part stays in front of it.
class CaptionFields : public QWidget {
  Q_OBJECT

 public:
  CaptionFields(const CaptionFieldsLayout& layout, UserDialogs& dialogs, QWidget* parent = nullptr);

  // The edits show `texts` whole, past the rules for what the user types; nothing is edited.
  void ShowTexts(const CaptionTexts& texts);
  // What the edits hold, whole: the characters scrolled out of view included.
  CaptionTexts Texts() const;
  // How a description is stored (the file-name prefix taken off): the edit refuses a change
  // that would store more than the database holds. Without it the text is stored as it stands.
  void SetStoredDescription(std::function<QString(const QString&)> stored);

  QLineEdit* Edit(int index) const { return edits_.at(static_cast<size_t>(index)); }
  QTimer* ScrollTimer() const { return scroll_timer_; }
  // The controls Tab reaches, in its order: description, title, the calendar and date. The text
  // arrows are for the mouse (the keys move within an edit's text).
  std::vector<QWidget*> TabOrder() const;

  // One tick of the text-scroll timer: the pressed arrow's edit shows one character less
  // (tags 1, 3, 5) or up to two hidden characters more (tags 2, 4, 6).
  void ScrollTick();
  // The edits are `edit_width` wide; the two columns of arrows stand at `arrows_left` and
  // `second_arrows_left`.
  void Place(int edit_width, int arrows_left, int second_arrows_left);
  void ApplyLook(const QFont& edit_font, const QColor& edit_text, const QColor& label_text);

 signals:
  // The user changed a text (typing, pasting, dropping, the calendar).
  void Edited();
  // A change the user made to an edit was refused, for the reason given.
  void TextRefused(const QString& why);

 private:
  void ChooseDate();
  // Puts one of the program's own texts into edit `edit`, past the rules for what the user types.
  void ShowOwnText(size_t edit, const QString& text);

  UserDialogs& dialogs_;
  std::array<QLabel*, 3> labels_{};
  std::array<QLineEdit*, 3> edits_{};
  std::array<QString, 3> hidden_{};  // the characters each edit's left arrow took out of view
  std::array<QToolButton*, 6> scroll_buttons_{};
  QToolButton* date_button_ = nullptr;
  QTimer* scroll_timer_ = nullptr;
  std::function<QString(const QString&)> stored_description_;
  QDate calendar_date_{2003, 3, 25};
  bool showing_own_text_ = false;
};

}  // namespace kadrion
