#pragma once

#include <QDate>
#include <array>

#include "widgets/textured_panel.h"
#include "session/pending_captions.h"

class QLabel;
class QLineEdit;
class QTimer;
class QToolButton;

namespace kadrion {

class ErrorBoundary;
class ProgramFiles;
class UserDialogs;
struct OptionsInEffect;
struct WindowLayout;
struct WindowTheme;

// How leaving a picture went for its pending captions.
enum class CaptionsOutcome {
  kStored,    // stored, or nothing was pending
  kDeclined,  // the user said No to storing them: they are dropped when the picture is left
  kRefused,   // they cannot be stored (told to the user): they stay pending
};

// The caption panel (Panel3): the title, date and description edits of the selected picture,
// the calendar and the text-scroll buttons. It shows the pending captions' texts and marks
// them edited; what is stored, and where, is PendingCaptions' business.
class CaptionPanel : public TexturedPanel {
  Q_OBJECT

 public:
  CaptionPanel(PendingCaptions& pending, const ProgramFiles& files, const OptionsInEffect& options,
               UserDialogs& dialogs, ErrorBoundary& boundary, QWidget* parent = nullptr);

  // The edits show the stored captions of picture `number` of album `key` (file `path`); the
  // picture's stored sound file comes back.
  QString LoadPicture(int key, int number, const QString& path);
  // The edits are emptied and nothing is pending.
  void Forget();
  // Stores the edits' texts for the picture they came from, when they changed (asking first
  // unless AskSave says not to).
  CaptionsOutcome StorePending();
  // Edits that cannot be stored keep the user until the text is fixed or dropped in a question;
  // true when the window may go on to another album or close.
  bool ResolvePending();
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
  // A change the user made to an edit was refused, for the reason given.
  void TextRefused(const QString& why);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ChooseDate();
  // The edits show the pending captions' texts as loaded; nothing is edited yet.
  void ShowLoadedTexts();
  // Puts one of the program's own texts into edit `edit`, past the rules for what the user types.
  void ShowOwnText(size_t edit, const QString& text);

  PendingCaptions& pending_;
  const ProgramFiles& files_;
  const OptionsInEffect& options_;
  UserDialogs& dialogs_;
  ErrorBoundary& boundary_;
  std::array<QLabel*, 3> labels_{};
  std::array<QLineEdit*, 3> edits_{};
  std::array<QToolButton*, 6> scroll_buttons_{};
  QToolButton* calendar_button_ = nullptr;
  QTimer* scroll_timer_ = nullptr;  // Timer1
  QDate calendar_date_{2003, 3, 25};
  bool showing_own_text_ = false;
};

}  // namespace kadrion
