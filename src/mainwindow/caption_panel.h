#pragma once

#include <QDate>
#include <array>

#include "mainwindow/textured_panel.h"
#include "session/pending_captions.h"

class QLabel;
class QLineEdit;
class QTimer;
class QToolButton;

namespace kadrion {

class UserDialogs;
struct WindowLayout;
struct WindowTheme;

// The caption panel (Panel3): the title, date and description edits of the selected picture,
// the calendar and the text-scroll buttons. It shows the pending captions' texts and marks
// them edited; what is stored, and where, is PendingCaptions' business.
class CaptionPanel : public TexturedPanel {
  Q_OBJECT

 public:
  CaptionPanel(PendingCaptions& pending, UserDialogs& dialogs, QWidget* parent = nullptr);

  // The edits show the pending captions' texts as loaded; nothing is edited yet.
  void ShowLoadedTexts();
  // What the edits hold now.
  CaptionTexts EditedTexts() const;
  QLineEdit* Edit(int index) const { return edits_.at(static_cast<size_t>(index)); }

  // One tick of the text-scroll timer (Timer1): the pressed button's edit moves its text.
  void ScrollTick();
  void Place(const WindowLayout& layout);
  void ApplyTheme(const WindowTheme& theme);

 signals:
  void EnterReleased();
  void EscapeReleased();
  // The title edit was clicked: it keeps the focus until the next command.
  void TitleClicked();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ChooseDate();

  PendingCaptions& pending_;
  UserDialogs& dialogs_;
  std::array<QLabel*, 3> labels_{};
  std::array<QLineEdit*, 3> edits_{};
  std::array<QToolButton*, 6> scroll_buttons_{};
  QToolButton* calendar_button_ = nullptr;
  QTimer* scroll_timer_ = nullptr;  // Timer1
  QDate calendar_date_{2003, 3, 25};
};

}  // namespace kadrion
