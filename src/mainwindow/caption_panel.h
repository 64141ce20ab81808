#pragma once

#include "session/caption_flow.h"
#include "session/pending_captions.h"
#include "widgets/textured_panel.h"

class QLineEdit;

namespace kadrion {

class CaptionFields;
class ErrorBoundary;
class UserDialogs;
struct OptionsInEffect;
struct WindowLayout;
struct WindowTheme;

// The main window's caption panel (Panel3): the CaptionFields of the selected picture on the
// caption texture. It is the main window's caption surface: it shows the pending captions' texts
// and marks them edited; whether and where they are stored is the CaptionFlow's business.
class CaptionPanel : public TexturedPanel, public CaptionSurface {
  Q_OBJECT

 public:
  CaptionPanel(PendingCaptions& pending, CaptionFlow& flow, AlbumSession& session,
               const OptionsInEffect& options, UserDialogs& dialogs, ErrorBoundary& boundary,
               QWidget* parent = nullptr);
  ~CaptionPanel() override;

  // The edits show the stored captions of picture `number` of album `key` (file `path`); the
  // picture's stored sound file comes back.
  QString LoadPicture(int key, int number, const QString& path);
  // The edits are emptied and nothing is pending.
  void Forget();
  // Asks the caption flow to store the edits for the picture they came from.
  CaptionsOutcome StorePending() { return flow_.StorePending(*this); }
  // Edits that cannot be stored keep the user until the text is fixed or dropped in a question;
  // true when the window may go on to another album or close.
  bool ResolvePending() { return flow_.Resolve(*this); }
  QLineEdit* Edit(int index) const;
  CaptionFields& Fields() const { return *fields_; }

  // One tick of the text-scroll timer (Timer1): the pressed button's edit moves its text.
  void ScrollTick();
  void Place(const WindowLayout& layout);
  void ApplyTheme(const WindowTheme& theme);

  // CaptionSurface
  PendingCaptions& Pending() override { return pending_; }
  CaptionTexts EditedTexts() const override;
  void ShowPending() override;
  bool Ask(const QString& question) override;
  void Tell(const QString& message) override;
  void Report(const std::exception_ptr& error) override;

 signals:
  void EnterReleased();
  void EscapeReleased();
  // The title edit was clicked: it keeps the focus until the next command.
  void TitleClicked();
  // A change the user made to an edit was refused, for the reason given.
  void TextRefused(const QString& why);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  PendingCaptions& pending_;
  CaptionFlow& flow_;
  AlbumSession& session_;
  const OptionsInEffect& options_;
  UserDialogs& dialogs_;
  ErrorBoundary& boundary_;
  CaptionFields* fields_ = nullptr;
};

}  // namespace kadrion
