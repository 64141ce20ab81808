/*
 * Shows and edits the selected picture's captions in the main window. A CaptionFields set sits on
 * a textured panel, and the panel serves the album session as a caption surface from its
 * construction to its destruction. LoadPicture reads the picture's record under the error
 * boundary, hands the texts to the pending captions and shows what those then hold; Forget empties
 * both. Questions, messages and errors go to the user dialogs and the boundary. An event filter on
 * the three edits turns their releases into signals.
 */
#include "mainwindow/caption_panel.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QResizeEvent>

#include "mainwindow/grid_geometry.h"
#include "platform/user_dialogs.h"
#include "session/album_session.h"
#include "session/options_in_effect.h"
#include "session/program_files.h"
#include "store/store_reader.h"
#include "widgets/caption_fields.h"
#include "widgets/error_boundary.h"
#include "widgets/window_theme.h"

namespace kadrion {
namespace {

// The fixed layout the fields are built with; Place later sets only the edits' width and the
// scroll buttons' left edges from the window layout.
const CaptionFieldsLayout kPanelFields{
    {5, 29, 53},    {3, 27, 51}, kEditLeft, 22, kScrollButtonWidth, {}, QRect(kEditLeft - 24, 27, 22, 22),
    "SpeedButton2", "Timer1"};

}  // namespace

CaptionPanel::CaptionPanel(PendingCaptions& pending, CaptionFlow& flow, AlbumSession& session,
                           const ProgramFiles& files, const OptionsInEffect& options, UserDialogs& dialogs,
                           ErrorBoundary& boundary, QWidget* parent)
    : TexturedPanel(parent),
      pending_(pending),
      flow_(flow),
      session_(session),
      files_(files),
      options_(options),
      dialogs_(dialogs),
      boundary_(boundary) {
  setObjectName(QStringLiteral("Panel3"));
  setAccessibleName(QStringLiteral("Подписи картинки"));
  fields_ = new CaptionFields(kPanelFields, dialogs, this);
  // The fields get the stored form of a description text from the pending captions.
  fields_->SetStoredDescription([this](const QString& text) { return pending_.StoredDescription(text); });
  // Any edit marks the captions dirty, which is what PressCell checks before it lets a left press
  // select.
  connect(fields_, &CaptionFields::Edited, this, [this] { pending_.SetCaptionsDirty(true); });
  connect(fields_, &CaptionFields::TextRefused, this, &CaptionPanel::TextRefused);
  for (int i = 0; i < 3; ++i) Edit(i)->installEventFilter(this);
  // Paired with RemoveCaptionSurface in the destructor, so the registration lasts as long as the
  // panel does.
  session_.AddCaptionSurface(*this);
  hide();
}

CaptionPanel::~CaptionPanel() { session_.RemoveCaptionSurface(*this); }

QLineEdit* CaptionPanel::Edit(int index) const { return fields_->Edit(index); }

void CaptionPanel::ShowPending() { fields_->ShowTexts(pending_.Shown()); }

CaptionTexts CaptionPanel::EditedTexts() const { return fields_->Texts(); }

bool CaptionPanel::Ask(const QString& question) { return dialogs_.Question(this, question); }

void CaptionPanel::Tell(const QString& message) { dialogs_.Information(this, message); }

void CaptionPanel::Report(const std::exception_ptr& error) { boundary_.Report(this, error); }

QString CaptionPanel::LoadPicture(int key, int number, const QString& path) {
  std::optional<Picture> picture;
  // A read that throws is reported by the boundary over the panel and leaves `picture` empty.
  boundary_.Run(this, [&] {
    picture = FindPicture(files_.Database().toStdString(), key, number, files_.StoredPaths());
  });
  // When the picture is not found or could not be read, its texts and sound file come out empty,
  // and the pending captions are still loaded.
  const Picture texts = picture.value_or(Picture{});
  pending_.Load(key, number, path,
                {QString::fromStdString(texts.Title), QString::fromStdString(texts.Date),
                 QString::fromStdString(texts.Description)},
                options_.FileNameDesc);
  ShowPending();
  // SelectCell hands this to the sound control to start the picture's sound.
  return QString::fromStdString(texts.SoundFile);
}

void CaptionPanel::Forget() {
  pending_.Forget();
  ShowPending();
}

void CaptionPanel::ScrollTick() { fields_->ScrollTick(); }

void CaptionPanel::Place(const WindowLayout& layout) {
  fields_->Place(layout.edit_width, layout.scroll_buttons_left, layout.scroll_buttons_second_left);
}

void CaptionPanel::resizeEvent(QResizeEvent* event) {
  TexturedPanel::resizeEvent(event);
  fields_->resize(event->size());
}

void CaptionPanel::ApplyTheme(const WindowTheme& theme) {
  SetFill(theme.caption_fill);
  fields_->ApplyLook(theme.caption_font, theme.caption_text_colour, theme.inverse_colour);
}

bool CaptionPanel::eventFilter(QObject* watched, QEvent* event) {
  const bool edit = watched == Edit(0) || watched == Edit(1) || watched == Edit(2);
  // Emitted on the release of any mouse button over the title edit.
  if (watched == Edit(0) && event->type() == QEvent::MouseButtonRelease) emit TitleClicked();
  if (edit && event->type() == QEvent::KeyRelease) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Escape) {
      // Only while the edit has the focus: an Escape that reaches it after a click moved the focus
      // on (routed while the interface was busy, or by an input method answering late) was meant
      // for where the user clicked.
      if (static_cast<QWidget*>(watched)->hasFocus()) emit EscapeReleased();
    } else if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      emit EnterReleased();
    }
    // Every key release on an edit is swallowed, not only Enter and Escape; other events go on to
    // the base filter.
    return true;
  }
  return TexturedPanel::eventFilter(watched, event);
}

}  // namespace kadrion
