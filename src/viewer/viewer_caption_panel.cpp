/*
 * The caption strip under the picture, holding the edits for a picture's title, date and
 * description. Load puts a picture's texts into `pending_`, and ShowPending copies the texts it
 * shows into the CaptionFields. Any edit marks the pending captions dirty. While the panel lives,
 * the album session knows it as a caption surface, and questions, notices and errors it raises are
 * shown over its window. Layout sizes the fields to the panel and places the edit width and scroll
 * columns that LayoutViewer computes for that size.
 */
#include "viewer/viewer_caption_panel.h"

#include <QLineEdit>
#include <QMouseEvent>

#include "platform/user_dialogs.h"
#include "session/album_session.h"
#include "store/store_reader.h"
#include "viewer/viewer_layout.h"
#include "viewer/zoom_fit.h"
#include "widgets/caption_fields.h"
#include "widgets/error_boundary.h"
#include "widgets/window_theme.h"

namespace kadrion {
namespace {

// Fixed geometry and object names for the CaptionFields; Layout changes only the edit width and
// the scroll columns.
const CaptionFieldsLayout kViewerFields{
    {8, 32, 56},   {3, 27, 51},           kViewerEditLeft, 21,      kViewerScrollButtonWidth,
    QSize(11, 16), QRect(64, 28, 20, 19), "SpeedButton3",  "Timer2"};

}  // namespace

ViewerCaptionPanel::ViewerCaptionPanel(CaptionFlow& flow, AlbumSession& session, UserDialogs& dialogs,
                                       ErrorBoundary& boundary, QWidget* parent)
    : TexturedPanel(parent), flow_(flow), session_(session), dialogs_(dialogs), boundary_(boundary) {
  setObjectName(QStringLiteral("Panel2"));
  setAccessibleName(QStringLiteral("Подписи картинки"));
  // Only the height is set: the window's layout gives the width.
  resize(width(), kViewerCaptionPanelHeight);
  fields_ = new CaptionFields(kViewerFields, dialogs, this);
  // The fields ask `pending_` for a description's stored form.
  fields_->SetStoredDescription([this](const QString& text) { return pending_.StoredDescription(text); });
  connect(fields_, &CaptionFields::Edited, this, [this] { pending_.SetCaptionsDirty(true); });
  connect(fields_, &CaptionFields::TextRefused, this, [this](const QString& why) { Tell(why); });
  // Removed again in the destructor, so the session holds the surface only while the panel exists.
  session_.AddCaptionSurface(*this);
}

ViewerCaptionPanel::~ViewerCaptionPanel() { session_.RemoveCaptionSurface(*this); }

void ViewerCaptionPanel::Load(int key, int number, const QString& path, const Picture& texts,
                              bool file_name_desc) {
  // The picture's texts arrive as std::string and are turned into QString before being held as
  // pending.
  pending_.Load(key, number, path,
                {QString::fromStdString(texts.Title), QString::fromStdString(texts.Date),
                 QString::fromStdString(texts.Description)},
                file_name_desc);
  ShowPending();
}

QLineEdit* ViewerCaptionPanel::Edit(int index) const { return fields_->Edit(index); }

CaptionTexts ViewerCaptionPanel::EditedTexts() const { return fields_->Texts(); }

void ViewerCaptionPanel::ShowPending() { fields_->ShowTexts(pending_.Shown()); }

bool ViewerCaptionPanel::Ask(const QString& question) { return dialogs_.Question(window(), question); }

void ViewerCaptionPanel::Tell(const QString& message) { dialogs_.Information(window(), message); }

void ViewerCaptionPanel::Report(const std::exception_ptr& error) { boundary_.Report(window(), error); }

// The panel's own size serves as the client area, so the edits fit the strip and not the window.
void ViewerCaptionPanel::Layout() {
  fields_->resize(size());
  ViewerLayoutInput in;
  in.client_width = width();
  in.client_height = height();
  in.edit_left = kViewerEditLeft;
  const ViewerLayout layout = LayoutViewer(in);
  fields_->Place(layout.edit_width, layout.scroll_left_column, layout.scroll_right_column);
}

void ViewerCaptionPanel::ApplyTheme(const WindowTheme& theme) {
  SetFill(theme.caption_fill);
  // The theme holds the caption font of the options (ApplyCaptionFont).
  fields_->ApplyLook(theme.caption_font, theme.caption_text_colour, theme.inverse_colour);
}

// The panel's background and its labels are no part of the picture or the window: a click there
// changes nothing.
void ViewerCaptionPanel::mousePressEvent(QMouseEvent* event) { event->accept(); }

// Accepted so the release does not reach the stage or the window behind the panel.
void ViewerCaptionPanel::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }

// Accepted for the same reason, so a double click here is not taken as one on the picture.
void ViewerCaptionPanel::mouseDoubleClickEvent(QMouseEvent* event) { event->accept(); }

}  // namespace kadrion
