#pragma once

#include <exception>

#include "session/caption_flow.h"
#include "widgets/textured_panel.h"

class QLineEdit;

namespace kadrion {

class AlbumSession;
class CaptionFields;
class ErrorBoundary;
class UserDialogs;
struct Picture;
struct WindowTheme;

// The viewer's caption panel (Panel2): the caption fields of the picture on screen. It is the
// viewer's caption surface: it shows the pending captions' texts and marks them edited; whether
// and where they are stored is the CaptionFlow's business. A click on it is no click on the window.
class ViewerCaptionPanel : public TexturedPanel, public CaptionSurface {
  Q_OBJECT

 public:
  ViewerCaptionPanel(CaptionFlow& flow, AlbumSession& session, UserDialogs& dialogs, ErrorBoundary& boundary,
                     QWidget* parent = nullptr);
  ~ViewerCaptionPanel() override;

  // The edits show `texts`, the stored captions of picture `number` of album `key` (file `path`);
  // with `file_name_desc` the description starts with the file's name.
  void Load(int key, int number, const QString& path, const Picture& texts, bool file_name_desc);
  // "Store what is pending; may I go on?": false when the texts could not be stored.
  bool MayLeave() { return flow_.MayLeave(*this); }
  // The viewer leaves its picture for good: texts that cannot be stored are kept unless the user
  // drops them.
  bool Resolve() { return flow_.Resolve(*this); }
  QLineEdit* Edit(int index) const;
  CaptionFields& Fields() const { return *fields_; }
  // The edits and the arrows for the panel's width.
  void Layout();
  void ApplyTheme(const WindowTheme& theme);

  // CaptionSurface
  PendingCaptions& Pending() override { return pending_; }
  CaptionTexts EditedTexts() const override;
  void ShowPending() override;
  bool Ask(const QString& question) override;
  void Tell(const QString& message) override;
  void Report(const std::exception_ptr& error) override;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  CaptionFlow& flow_;
  AlbumSession& session_;
  UserDialogs& dialogs_;
  ErrorBoundary& boundary_;
  PendingCaptions pending_;
  CaptionFields* fields_ = nullptr;
};

}  // namespace kadrion
