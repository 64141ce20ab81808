#pragma once

#include <QDate>
#include <array>
#include <functional>

#include "session/pending_captions.h"
#include "widgets/textured_panel.h"

class QLabel;
class QLineEdit;
class QTimer;
class QToolButton;

namespace kadrion {

class UserDialogs;
struct WindowTheme;

// The viewer's caption panel (Panel2): the title, date and description edits of the picture on
// screen with their labels, the calendar and the text-scroll arrows. It shows texts and says what
// the user changed; a click on it is no click on the window.
class ViewerCaptionPanel : public TexturedPanel {
  Q_OBJECT

 public:
  ViewerCaptionPanel(UserDialogs& dialogs, QWidget* parent = nullptr);

  // The edits show `texts`, past the rules for what the user types; nothing is edited.
  void ShowTexts(const CaptionTexts& texts);
  // What the edits hold.
  CaptionTexts Texts() const;
  // How a description is stored: the edit refuses a change that would store more than the database holds.
  void SetStoredDescription(std::function<QString(const QString&)> stored);
  QLineEdit* Edit(int index) const { return edits_.at(static_cast<size_t>(index)); }
  // One tick of the text-scroll timer (Timer2).
  void ScrollTick();
  // The edits and the arrows for the panel's width.
  void Layout();
  void ApplyTheme(const WindowTheme& theme);
  void StopScrolling();

 signals:
  // The user changed a text (typing, pasting, the calendar).
  void Edited();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  void ChooseDate();
  void ShowOwnText(size_t edit, const QString& text);

  UserDialogs& dialogs_;
  std::array<QLabel*, 3> labels_{};
  std::array<QLineEdit*, 3> edits_{};
  std::array<QToolButton*, 6> scroll_buttons_{};
  QToolButton* date_button_ = nullptr;  // SpeedButton3
  QTimer* scroll_timer_ = nullptr;      // Timer2
  std::function<QString(const QString&)> stored_description_;
  CaptionTexts loaded_;
  QDate calendar_date_{2003, 3, 25};
  bool showing_own_text_ = false;
};

}  // namespace kadrion
