#include "viewer/viewer_window.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScreen>
#include <QSpinBox>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>

#include "assets/asset_path.h"
#include "picture/picture_decoder.h"
#include "platform/user_dialogs.h"
#include "session/album_session.h"
#include "session/caption_flow.h"
#include "session/options_in_effect.h"
#include "session/program_files.h"
#include "viewer/picture_stage.h"
#include "viewer/slide_show.h"
#include "viewer/viewer_caption_panel.h"
#include "viewer/viewer_layout.h"
#include "viewer/viewer_tool_bar.h"
#include "widgets/caption_fields.h"
#include "widgets/error_boundary.h"

namespace kadrion {
ViewerWindow::ViewerWindow(ViewerParts parts, QWidget* parent)
    : QWidget(parent),
      files_(parts.files),
      session_(parts.session),
      options_(parts.options),
      dialogs_(parts.dialogs),
      boundary_(parts.boundary),
      theme_(std::move(parts.theme)),
      album_background_(std::move(parts.background)),
      slide_round_(parts.slide_round) {
  setObjectName(QStringLiteral("TForm3"));
  setWindowTitle(QStringLiteral("Кадрион"));
  setAccessibleName(QStringLiteral("Просмотр картинки"));
  setWindowIcon(QIcon(AssetPath("kadrion.png")));
  setAttribute(Qt::WA_DeleteOnClose);
  setMinimumSize(200, 200);

  stage_ = new PictureStage(parts.decoder, std::move(parts.cell), this);
  tool_bar_ = new ViewerToolBar(this);
  caption_panel_ = new ViewerCaptionPanel(parts.flow, session_, dialogs_, boundary_, this);
  show_ = new SlideShow(this);

  focus_target_ = new QLineEdit(this);
  focus_target_->setObjectName(QStringLiteral("Edit4"));
  focus_target_->setAccessibleName(QStringLiteral("Клавиши просмотра"));
  // Never seen, yet able to hold the focus: the keys go to the viewer, not to a visible control.
  focus_target_->setGeometry(-20, -20, 1, 1);
  for (QWidget* keys : std::initializer_list<QWidget*>{
           focus_target_, tool_bar_->IntervalBox(), tool_bar_->ZoomComboBox(), tool_bar_->ZoomEdit(),
           caption_panel_->Edit(0), caption_panel_->Edit(1), caption_panel_->Edit(2)})
    keys->installEventFilter(this);

  connect(tool_bar_, &ViewerToolBar::PreviousClicked, this, &ViewerWindow::StepPrevious);
  connect(tool_bar_, &ViewerToolBar::NextClicked, this, &ViewerWindow::StepNext);
  connect(tool_bar_, &ViewerToolBar::SlideShowClicked, this, &ViewerWindow::ToggleSlideShow);
  connect(tool_bar_, &ViewerToolBar::SoundClicked, this, &ViewerWindow::ToggleSound);
  connect(tool_bar_, &ViewerToolBar::IntervalChanged, this, &ViewerWindow::IntervalChanged);
  connect(tool_bar_, &ViewerToolBar::ZoomChosen, this, &ViewerWindow::ZoomChanged);
  connect(tool_bar_, &ViewerToolBar::Clicked, this,
          [this] { boundary_.Run(this, [this] { StoreShownCaptions(); }); });
  connect(stage_, &PictureStage::Clicked, this,
          [this] { boundary_.Run(this, [this] { StoreShownCaptions(); }); });
  connect(stage_, &PictureStage::DoubleClicked, this, &QWidget::close);
  connect(stage_, &PictureStage::PicturePainted, this, [this](bool sharp) {
    awaiting_paint_ = false;
    emit PicturePainted(sharp);
  });
  // The main window changes the album under the viewer: it follows.
  connect(&session_, &AlbumSession::PictureRemoved, this, &ViewerWindow::PictureRemoved);
  connect(&session_, &AlbumSession::PicturesAppended, this, &ViewerWindow::PicturesAppended);
  connect(&session_, &AlbumSession::PicturesReset, this, &QWidget::close);
  connect(show_, &SlideShow::TickDue, this, &ViewerWindow::SlideTick);
  connect(&session_, &AlbumSession::SoundOnChanged, tool_bar_, &ViewerToolBar::ShowSoundState);
  escape_timer_ = new QTimer(this);
  escape_timer_->setSingleShot(true);
  escape_timer_->setInterval(30);
  connect(escape_timer_, &QTimer::timeout, this, &QWidget::close);
}

int ViewerWindow::CellCount() const { return static_cast<int>(session_.Pictures().size()); }
const PendingCaptions& ViewerWindow::Captions() const { return caption_panel_->Pending(); }

void ViewerWindow::Open(int index) {
  show_->SetCurrentIndex(std::clamp(index, 0, std::max(CellCount() - 1, 0)));
  ShowCell(show_->CurrentIndex());
}

void ViewerWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A window restored from the task bar is shown again by the system: that is no new viewing.
  if (event->spontaneous() || set_up_) return;
  set_up_ = true;
  boundary_.Run(this, [this] { ViewerSetUp(); });
}

void ViewerWindow::ViewerSetUp() {
  if (QScreen* screen = this->screen(); screen != nullptr && !isMaximized() && !isFullScreen())
    setGeometry(screen->availableGeometry());
  Layout();
  tool_bar_->ApplyTheme(theme_);
  caption_panel_->ApplyTheme(theme_);
  stage_->SetBackground(session_.AlbumHasBackground() ? album_background_ : QImage(), theme_.sheet_fill,
                        theme_.window_colour);
  tool_bar_->SelectZoom(kZoomBestFit);
  PlaceByZoomBox(false);
  tool_bar_->SetButtons(StepButtonsAt(CurrentIndex(), CellCount()));
  GetReady();
  if (CurrentIndex() < CellCount()) ShowCaptionsOf(CurrentIndex());
  tool_bar_->ShowSoundState(session_.SoundOn());
  FocusTarget();
  raise();
  activateWindow();
}

void ViewerWindow::Layout() {
  ViewerLayoutInput in;
  in.client_width = width();
  in.client_height = height();
  in.caption_height = caption_panel_->height();
  in.show_running = show_->Running();
  in.tool_bar = tool_bar_->Geometry();
  const ViewerLayout layout = LayoutViewer(in);
  stage_->setGeometry(rect());
  tool_bar_->setGeometry(0, 0, layout.toolbar_width, tool_bar_->height());
  caption_panel_->setGeometry(0, layout.caption_top, layout.caption_width, caption_panel_->height());
  caption_panel_->Layout();
  tool_bar_->ApplyPlaces(layout.places);
  stage_->SetArea({width(), height(), tool_bar_->y(), tool_bar_->height(), caption_panel_->height()});
}

void ViewerWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  Layout();
  // The window manager may give the window its final size only after it is shown: the picture
  // follows, so that it is never placed for a size the window does not have.
  if (set_up_) boundary_.Run(this, [this] { stage_->PlaceAgain(); });
}

void ViewerWindow::FocusTarget() { focus_target_->setFocus(Qt::OtherFocusReason); }

StageItem ViewerWindow::CellItem(int index) const {
  const SessionPicture& picture = session_.Pictures()[static_cast<size_t>(index)];
  // Played as an animation as its facts say; before they are known, and when it fails (showing the
  // animated fallback picture), as its format may be.
  const PictureKind kind = KindOf(picture.path);
  const bool animated =
      picture.facts && !picture.facts->failure.failed() ? picture.facts->animated : MayAnimate(kind);
  return {index, entries_.SlideNumber(index), picture.path, picture.natural_size, picture.failed, animated};
}

void ViewerWindow::ShowCell(int index) {
  if (index >= 0 && index < CellCount()) stage_->Show(CellItem(index));
}

void ViewerWindow::GetReady() {
  std::vector<int> numbers;
  for (int i = 0; i < CellCount(); ++i) numbers.push_back(entries_.SlideNumber(i));
  const CellsAhead ahead = show_->Ahead(numbers, stage_->Shown().id);
  std::vector<StageItem> items;
  for (int cell : ahead.cells) items.push_back(CellItem(cell));
  stage_->GetReady(ahead.first, ahead.last, std::move(items));
}

void ViewerWindow::ShowCaptionsOf(int index) {
  ShowCaptionsOf(CellItem(index).number, CellItem(index).path, options_.FileNameDesc);
}

void ViewerWindow::ShowCaptionsOf(int number, const QString& path, bool file_name_desc) {
  // Stored to the picture's own album and number, which on the search results are not the slide's.
  const AlbumEntries::Entry entry = entries_.EntryOf(number);
  if (entry.picture == nullptr) {
    caption_panel_->Load(session_.OpenAlbumKey(), number, path, Picture{}, file_name_desc);
    return;
  }
  caption_panel_->Load(entry.key, entry.number, path, *entry.picture, file_name_desc);
}

void ViewerWindow::PictureRemoved(int index) {
  if (CellCount() == 0) {
    close();
    return;
  }
  const bool shown_gone = stage_->Shown().id == index && !show_->Running();
  if (CurrentIndex() > index || (CurrentIndex() == index && index == CellCount()))
    show_->SetCurrentIndex(CurrentIndex() - 1);
  tool_bar_->SetButtons(SlideShowButtons(show_->Running(), CurrentIndex(), CellCount()));
  if (!shown_gone) return;
  // The picture on screen left the album: its neighbour takes its place, as the cell's does.
  ShowCell(CurrentIndex());
  ShowCaptionsOf(CurrentIndex());
  GetReady();
}

void ViewerWindow::PicturesAppended() {
  if (!show_->Running()) tool_bar_->SetButtons(StepButtonsAt(CurrentIndex(), CellCount()));
}

void ViewerWindow::PlaySoundOf(int number, bool stop_before) {
  if (stop_before) emit PictureSoundStopped();
  const Picture* entry = entries_.Find(number);
  const QString sound = entry != nullptr ? QString::fromStdString(entry->SoundFile) : QString();
  // Only with the sound on, in a step or a slide; whether the file is there is the player's business.
  if (!sound.isEmpty() && session_.SoundOn()) emit PictureSoundWanted(sound);
}

bool ViewerWindow::StoreShownCaptions() {
  const bool stored = caption_panel_->MayLeave();
  FocusTarget();
  return stored;
}

void ViewerWindow::ScrollTick() {
  boundary_.Run(this, [this] { caption_panel_->Fields().ScrollTick(); });
}

void ViewerWindow::Step(StepDirection direction) {
  if (busy_) return;
  busy_ = true;
  boundary_.Run(this, [this, direction] {
    if (!StoreShownCaptions()) return;
    const StepOutcome outcome = show_->Step(direction, CellCount(), tool_bar_->Buttons());
    tool_bar_->SetButtons(outcome.buttons);
    if (!outcome.moved) return;
    ShowCaptionsOf(CurrentIndex());
    ShowCell(CurrentIndex());
    PlaySoundOf(ShownNumber(), true);
    awaiting_paint_ = true;
    GetReady();
  });
  busy_ = false;
}

void ViewerWindow::ToggleSlideShow() {
  boundary_.Run(this, [this] {
    if (!StoreShownCaptions()) return;
    // The show starts after the picture on screen, which after a cell whose file was missing is not
    // the cell's position + 1.
    const int on_screen = ShownNumber() > 0 ? ShownNumber() - 1 : CurrentIndex();
    const SlideShowToggle toggle = show_->Toggle(on_screen, tool_bar_->Buttons(), tool_bar_->Geometry());
    ShowShowState(toggle.places);
    GetReady();
  });
}

void ViewerWindow::ShowShowState(const ToolBarPlaces& places) {
  tool_bar_->ShowInterval(show_->Running());
  tool_bar_->SetButtons(SlideShowButtons(show_->Running(), CurrentIndex(), CellCount()));
  tool_bar_->ApplyPlaces(places);
}

void ViewerWindow::StopShow() {
  if (show_->Running()) ToggleSlideShow();
}

void ViewerWindow::SlideTick() {
  if (busy_) return;
  busy_ = true;
  // What was typed during the show belongs to the slide it was typed under; when it cannot be
  // stored the show stops there, the texts still in the edits.
  bool stored = false;
  boundary_.Run(this, [&] { stored = StoreShownCaptions(); });
  if (!stored) {
    show_->Halt();
    ShowShowState(SoundAndZoomPlaces(false, tool_bar_->Geometry()));
    busy_ = false;
    return;
  }
  // The slides are the album's entries as read when the viewer opened, kept up to date since.
  const SlideTickOutcome outcome =
      show_->Tick(CellCount(), slide_round_, [this](int number) { return entries_.Find(number) != nullptr; });
  if (outcome.shown_number) boundary_.Run(this, [&] { ShowSlide(*outcome.shown_number); });
  busy_ = false;
  if (outcome.stop_show || !outcome.shown_number) {
    StopShow();
    return;
  }
  show_->Resume();
  boundary_.Run(this, [this] { GetReady(); });
}

void ViewerWindow::ShowSlide(int number) {
  const QString path = QString::fromStdString(entries_.Find(number)->FileName);
  // A slide without a cell (its file was missing when the album was shown) keeps apart from the cells.
  StageItem item{kSlideWithoutCell + number, number, path, {}, false, MayAnimate(KindOf(path))};
  for (int i = 0; i < CellCount(); ++i) {
    if (CellItem(i).number == number && CellItem(i).path == path) item = CellItem(i);
  }
  stage_->Show(item);
  PlaySoundOf(number, false);
  // The slide's own texts, without the file name in front: edits are stored for this slide.
  ShowCaptionsOf(number, path, false);
}

void ViewerWindow::IntervalChanged(int milliseconds) {
  boundary_.Run(this, [&] {
    // While the user types a number into the box the focus stays there, digit after digit.
    const bool typing = tool_bar_->IntervalBox()->hasFocus();
    StoreShownCaptions();
    if (typing) tool_bar_->IntervalBox()->setFocus(Qt::OtherFocusReason);
    show_->SetInterval(milliseconds);
  });
}

void ViewerWindow::ToggleSound() {
  boundary_.Run(this, [this] {
    if (!StoreShownCaptions()) return;
    session_.SetSoundOn(!session_.SoundOn());
    emit SoundToggled(session_.SoundOn());
  });
}

bool ViewerWindow::PlaceByZoomBox(bool zoom_changed) {
  const PictureStage::PlaceResult placed = stage_->Place(tool_bar_->Zoom(), zoom_changed);
  if (placed.stopped_at) tool_bar_->SetZoomText(QString::fromStdString(PercentText(*placed.stopped_at)));
  if (placed.outcome != PictureStage::Placed::kRefused) return true;
  QString digits = tool_bar_->ZoomText();
  digits.truncate(static_cast<qsizetype>(
      std::find_if(digits.begin(), digits.end(), [](QChar c) { return c < u'0' || c > u'9'; }) -
      digits.begin()));
  // The zoom in effect stays, and the box says which it is: the text is told about once.
  tool_bar_->ShowZoom(stage_->Zoom());
  dialogs_.Information(this, QStringLiteral("«%1» не является допустимым целым числом").arg(digits));
  return false;
}

void ViewerWindow::ZoomChanged() {
  boundary_.Run(this, [this] {
    if (!StoreShownCaptions()) return;
    if (PlaceByZoomBox(true) && !tool_bar_->Zoom().selection)
      tool_bar_->SetZoomText(QString::fromStdString(WithPercentSign(tool_bar_->ZoomText().toStdString())));
  });
}

void ViewerWindow::StepZoom(std::optional<ZoomKey> key, int wheel) {
  if (busy_) return;
  const std::optional<int> current =
      CurrentZoomPercent(tool_bar_->Zoom(), DisplaySize().width(), stage_->ShownLayoutSize().width());
  if (!current) {
    PlaceByZoomBox(false);
    return;
  }
  const int percent = key ? ZoomKeyStep(*current, *key) : ZoomWheelStep(*current, wheel);
  tool_bar_->SetZoomText(QString::number(percent));
  busy_ = true;
  // Ctrl + wheel stores the captions as a choice from the list does; plus and minus do not.
  if (key) {
    PlaceByZoomBox(false);
  } else {
    ZoomChanged();
  }
  busy_ = false;
  tool_bar_->SetZoomText(QString::fromStdString(PercentText(percent)));
}

void ViewerWindow::wheelEvent(QWheelEvent* event) {
  const int delta = event->angleDelta().y();
  event->accept();
  if (delta == 0 || event->buttons() != Qt::NoButton) return;
  boundary_.Run(this, [&] {
    if (event->modifiers() == Qt::ControlModifier) {
      StepZoom(std::nullopt, delta);
    } else if (event->modifiers() == Qt::NoModifier) {
      const StepDirection step = show_->Wheel(delta, tool_bar_->Buttons());
      if (step != StepDirection::kNone) Step(step);
    }
  });
}

void ViewerWindow::HandleKeyRelease(QKeyEvent* event, KeySource source) {
  const int key = event->key();
  const bool step_key = key == Qt::Key_Left || key == Qt::Key_Right;
  // In a caption edit a plus or a minus is a character of the text, not a zoom step.
  const bool zoom_key = source == KeySource::kOther && (key == Qt::Key_Plus || key == Qt::Key_Equal ||
                                                        key == Qt::Key_Minus || key == Qt::Key_Underscore);
  // Held, only the arrows and plus and minus repeat, and a repeat that comes while the last step is
  // still being stored or placed is dropped: holding a key never queues steps.
  if (event->isAutoRepeat() && (!(step_key || zoom_key) || busy_ || awaiting_paint_)) return;
  if (key == Qt::Key_Escape) {
    // X tells a held key as releases and presses of one time: such a press undoes the release.
    escape_time_ = event->timestamp();
    escape_timer_->start();
  } else if (step_key) {
    const StepButtons buttons = tool_bar_->Buttons();
    if (key == Qt::Key_Left && buttons.previous_enabled) StepPrevious();
    if (key == Qt::Key_Right && buttons.next_enabled) StepNext();
  } else if (zoom_key) {
    const ZoomKey way = key == Qt::Key_Plus || key == Qt::Key_Equal ? ZoomKey::kIn : ZoomKey::kOut;
    boundary_.Run(this, [&] { StepZoom(way, 0); });
  } else if (source == KeySource::kZoomBox && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
    ZoomChanged();
  }
}

void ViewerWindow::keyReleaseEvent(QKeyEvent* event) { HandleKeyRelease(event, KeySource::kOther); }

bool ViewerWindow::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  const bool zoom_box = watched == tool_bar_->ZoomComboBox() || watched == tool_bar_->ZoomEdit();
  if (zoom_box && type == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    // Enter is the viewer's, on release: the box must not pick an item of its own.
    if (key == Qt::Key_Return || key == Qt::Key_Enter) return true;
  }
  if (type == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->timestamp() == escape_time_)
    escape_timer_->stop();
  if (type == QEvent::KeyRelease) {
    const bool caption_edit = watched == caption_panel_->Edit(0) || watched == caption_panel_->Edit(1) ||
                              watched == caption_panel_->Edit(2);
    HandleKeyRelease(static_cast<QKeyEvent*>(event), zoom_box       ? KeySource::kZoomBox
                                                     : caption_edit ? KeySource::kCaptionEdit
                                                                    : KeySource::kOther);
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void ViewerWindow::closeEvent(QCloseEvent* event) {
  // Edits typed in the viewer are not lost with it; those that cannot be stored keep it open
  // unless the user drops them.
  bool may_close = true;
  if (!closed_) boundary_.Run(this, [&] { may_close = caption_panel_->Resolve(); });
  if (!may_close) {
    event->ignore();
    return;
  }
  closed_ = true;
  // CloseViewer: the show stops without its toggling, and the picture's sound goes with SoundOnly.
  show_->Halt();
  caption_panel_->Fields().ScrollTimer()->stop();
  if (options_.SoundOnly) emit PictureSoundStopped();
  stage_->Stop();
  event->accept();
}

}  // namespace kadrion
