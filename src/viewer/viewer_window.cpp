#include "viewer/viewer_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QMovie>
#include <QPainter>
#include <QScreen>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>
#include <QValidator>
#include <QWheelEvent>
#include <algorithm>
#include <functional>

#include "assets/asset_path.h"
#include "picture/decode_service.h"
#include "picture/picture_decoder.h"
#include "picture/scale_nearest.h"
#include "platform/user_dialogs.h"
#include "session/album_session.h"
#include "session/options_in_effect.h"
#include "session/program_files.h"
#include "store/cp1251.h"
#include "store/store_reader.h"
#include "store/store_rewrite.h"
#include "store/text255.h"
#include "viewer/viewer_layout.h"
#include "widgets/caption_validator.h"
#include "widgets/error_boundary.h"

namespace kadrion {

// A bar of the viewer filled with a tiled texture (the tool bar Panel1, the caption panel Panel2).
class ViewerPanel : public QWidget {
 public:
  using QWidget::QWidget;
  void SetFill(const QImage& fill) {
    tile_ = fill.isNull() ? QPixmap() : QPixmap::fromImage(fill);
    update();
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    QPainter painter(this);
    if (tile_.isNull()) {
      painter.fillRect(event->rect(), palette().window());
    } else {
      painter.drawTiledPixmap(rect(), tile_);
    }
  }

 private:
  QPixmap tile_;
};

// The picture control (Image1) and the animation control (RxGIFAnimator1): stretches its pixels to
// the display size, painting only the part in view, so that a picture zoomed to many times the
// screen never costs more than the screen.
class ViewerPicture : public QWidget {
 public:
  ViewerPicture(ViewerWindow& viewer, QWidget* parent) : QWidget(parent), viewer_(viewer) {
    setAttribute(Qt::WA_OpaquePaintEvent);
  }
  void SetPicture(const QImage& image, QSize display, bool sharp) {
    image_ = image;
    display_ = display;
    sharp_ = sharp;
    update();
  }
  const QImage& Image() const { return image_; }
  bool Sharp() const { return sharp_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  ViewerWindow& viewer_;
  QImage image_;
  QSize display_;
  bool sharp_ = false;
};

namespace {

constexpr int kToolBarHeight = kViewerToolBarHeight;
constexpr int kCaptionHeight = kViewerCaptionPanelHeight;
constexpr std::array<int, 3> kEditTops = {3, 27, 51};
constexpr std::array<int, 3> kLabelTops = {8, 32, 56};
constexpr int kEditHeight = 21;
constexpr int kSlideIntervalMs = 2000;
constexpr int kScrollIntervalMs = 50;
// A sharp picture of the current cell is wanted before its neighbours are.
constexpr int kNeighbourPriority = DecodeClient::kUrgent - 1;
// The largest side a picture is shown at: a widget holds at most 16,777,215 pixels a side.
constexpr int kMaxShownSide = 16'000'000;
// Decoder ids of slides that have no cell: above every cell's position.
constexpr int kSlideWithoutCell = 1 << 28;

QToolButton* MakeButton(QWidget* parent, const char* name, const QString& hint, const char* icon,
                        QRect geometry) {
  auto* button = new QToolButton(parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setToolTip(hint);
  button->setAccessibleName(hint);
  button->setAutoRaise(true);
  button->setFocusPolicy(Qt::NoFocus);
  if (icon != nullptr) {
    button->setIcon(QIcon(AssetPath(icon)));
    button->setIconSize(QSize(geometry.width() - 6, geometry.height() - 6));
  }
  button->setGeometry(geometry);
  return button;
}

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, QPoint at) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QString::fromLatin1(name));
  QFont bold = label->font();
  bold.setBold(true);
  label->setFont(bold);
  label->adjustSize();
  label->move(at);
  return label;
}

void SetColour(QWidget* widget, QPalette::ColorRole role, const QColor& colour) {
  QPalette palette = widget->palette();
  palette.setColor(role, colour);
  widget->setPalette(palette);
}

QString FromStd(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

void ViewerPicture::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  const QRect target = event->rect();
  if (image_.isNull() || display_.isEmpty()) {
    painter.fillRect(target, QColor(64, 64, 64));
  } else {
    // The part of the pixels that lands in the exposed rectangle; the rest is never touched.
    const double sx = static_cast<double>(image_.width()) / display_.width();
    const double sy = static_cast<double>(image_.height()) / display_.height();
    const QRectF source(target.x() * sx, target.y() * sy, target.width() * sx, target.height() * sy);
    // Enlarged many times, pixels are shown as the squares they are.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, sx > 0.25 && sy > 0.25);
    painter.drawImage(QRectF(target), image_, source);
  }
  emit viewer_.PicturePainted(sharp_ && !image_.isNull());
}

ViewerWindow::ViewerWindow(ViewerParts parts, QWidget* parent)
    : QWidget(parent),
      files_(parts.files),
      session_(parts.session),
      options_(parts.options),
      dialogs_(parts.dialogs),
      boundary_(parts.boundary),
      theme_(std::move(parts.theme)),
      album_background_(std::move(parts.background)),
      thumbnail_(std::move(parts.thumbnail)),
      slide_round_(parts.slide_round),
      decoder_(std::make_unique<DecodeClient>(parts.decoder)),
      calendar_date_(2003, 3, 25) {
  setObjectName(QStringLiteral("TForm3"));
  setWindowTitle(QStringLiteral("Кадрион"));
  setAccessibleName(QStringLiteral("Просмотр картинки"));
  setWindowIcon(QIcon(AssetPath("kadrion.png")));
  setAttribute(Qt::WA_DeleteOnClose);
  setMinimumSize(200, 200);

  frame_panel_ = new QFrame(this);
  frame_panel_->setObjectName(QStringLiteral("Panel3"));
  frame_panel_->setAccessibleName(QStringLiteral("Картинка"));
  frame_panel_->setFrameStyle(QFrame::Panel | QFrame::Raised);
  frame_panel_->setLineWidth(1);
  frame_panel_->setAutoFillBackground(true);
  still_ = new ViewerPicture(*this, frame_panel_);
  still_->setObjectName(QStringLiteral("Image1"));
  still_->setAccessibleName(QStringLiteral("Картинка"));
  animation_ = new ViewerPicture(*this, frame_panel_);
  animation_->setObjectName(QStringLiteral("RxGIFAnimator1"));
  animation_->setAccessibleName(QStringLiteral("Анимация"));
  animation_->hide();
  for (ViewerPicture* picture : {still_, animation_}) {
    picture->setMouseTracking(true);
    picture->installEventFilter(this);
  }

  slide_timer_ = new QTimer(this);
  slide_timer_->setObjectName(QStringLiteral("Timer1"));
  slide_timer_->setInterval(kSlideIntervalMs);
  connect(slide_timer_, &QTimer::timeout, this, &ViewerWindow::SlideTick);
  scroll_timer_ = new QTimer(this);
  scroll_timer_->setObjectName(QStringLiteral("Timer2"));
  scroll_timer_->setInterval(kScrollIntervalMs);
  connect(scroll_timer_, &QTimer::timeout, this, &ViewerWindow::ScrollTick);
  BuildToolBar();
  BuildCaptionPanel();

  focus_target_ = new QLineEdit(this);
  focus_target_->setObjectName(QStringLiteral("Edit4"));
  focus_target_->setAccessibleName(QStringLiteral("Клавиши просмотра"));
  // Never seen, yet able to hold the focus: the keys go to the viewer, not to a visible control.
  focus_target_->setGeometry(-20, -20, 1, 1);
  focus_target_->installEventFilter(this);

  connect(decoder_.get(), &DecodeClient::Ready, this,
          [this](int id, const QImage& image, QSize natural_size, bool failed) {
            Guard([&] { OnDecoded(id, image, natural_size, failed); });
          });
  connect(&session_, &AlbumSession::SoundOnChanged, this, [this] { ShowSoundState(); });
  setMouseTracking(true);
}

ViewerWindow::~ViewerWindow() {
  // The movie and the decoder's client go before the widgets they paint into.
  movie_.reset();
  decoder_.reset();
}

void ViewerWindow::BuildToolBar() {
  panel1_ = new ViewerPanel(this);
  panel1_->setObjectName(QStringLiteral("Panel1"));
  panel1_->setAccessibleName(QStringLiteral("Панель инструментов просмотра"));
  panel1_->setGeometry(0, 0, width(), kToolBarHeight);
  panel1_->installEventFilter(this);
  previous_button_ = MakeButton(panel1_, "SpeedButton1", QStringLiteral("Предыдущая картинка"),
                                "viewer_prev.png", QRect(6, 4, 38, 32));
  next_button_ = MakeButton(panel1_, "SpeedButton2", QStringLiteral("Следующая картинка"), "viewer_next.png",
                            QRect(50, 4, 38, 32));
  slide_button_ = MakeButton(panel1_, "SpeedButton4", QStringLiteral("Слайд шоу"), "viewer_slide_show.png",
                             QRect(kSlideButtonLeft, 4, kSlideButtonWidth, 32));
  connect(previous_button_, &QToolButton::clicked, this, &ViewerWindow::StepPrevious);
  connect(next_button_, &QToolButton::clicked, this, &ViewerWindow::StepNext);
  connect(slide_button_, &QToolButton::clicked, this, &ViewerWindow::ToggleSlideShow);

  interval_ = new QSpinBox(panel1_);
  interval_->setObjectName(QStringLiteral("SpinEdit1"));
  interval_->setAccessibleName(QStringLiteral("Интервал слайд шоу, мс"));
  interval_->setRange(100, 60000);
  interval_->setSingleStep(100);
  interval_->setValue(kSlideIntervalMs);
  interval_->setGeometry(144, 9, 81, 22);
  QFont bold = interval_->font();
  bold.setBold(true);
  interval_->setFont(bold);
  interval_->hide();
  interval_->installEventFilter(this);
  connect(interval_, &QSpinBox::valueChanged, this, &ViewerWindow::IntervalChanged);
  interval_label_ = MakeLabel(panel1_, "Label1", QStringLiteral("ms"), QPoint(kIntervalLabelLeft, 13));
  interval_label_->hide();

  sound_button_ = MakeButton(panel1_, "SpeedButton6", QStringLiteral("Вкл / выкл звук"), nullptr,
                             QRect(kSlideButtonLeft + kSlideButtonWidth + 10, 2, kSoundButtonWidth, 37));
  sound_button_->setIconSize(QSize(22, 22));
  sound_button_->setStyleSheet(QStringLiteral("QToolButton { padding-bottom: 12px; }"));
  connect(sound_button_, &QToolButton::clicked, this, &ViewerWindow::ToggleSound);
  sound_label_ = MakeLabel(panel1_, "Label2", QStringLiteral("вкл"), QPoint(sound_button_->x(), 25));
  sound_label_->setAccessibleName(QStringLiteral("Звук"));
  sound_label_->installEventFilter(this);

  zoom_label_ = MakeLabel(panel1_, "Label3", QStringLiteral("Масштаб"), QPoint(0, 2));
  zoom_box_ = new QComboBox(panel1_);
  zoom_box_->setObjectName(QStringLiteral("ComboBox1"));
  zoom_box_->setAccessibleName(QStringLiteral("Масштаб"));
  zoom_box_->setToolTip(QStringLiteral("Масштаб"));
  zoom_box_->setEditable(true);
  zoom_box_->setInsertPolicy(QComboBox::NoInsert);
  zoom_box_->setFont(bold);
  for (std::string_view text : kZoomChoiceTexts)
    zoom_box_->addItem(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
  zoom_box_->setGeometry(0, 16, 81, 22);
  zoom_box_->installEventFilter(this);
  zoom_box_->lineEdit()->installEventFilter(this);
  connect(zoom_box_, &QComboBox::activated, this, [this](int index) {
    zoom_selection_ = index;
    ZoomChanged();
  });
  connect(zoom_box_->lineEdit(), &QLineEdit::textEdited, this, [this] { zoom_selection_.reset(); });
}

void ViewerWindow::BuildCaptionPanel() {
  panel2_ = new ViewerPanel(this);
  panel2_->setObjectName(QStringLiteral("Panel2"));
  panel2_->setAccessibleName(QStringLiteral("Подписи картинки"));
  panel2_->setGeometry(0, 0, width(), kCaptionHeight);
  panel2_->installEventFilter(this);
  const std::array<const char*, 3> label_names = {"Label4", "Label5", "Label6"};
  const std::array<QString, 3> texts = {QStringLiteral("Заголовок"), QStringLiteral("Дата"),
                                        QStringLiteral("Описание")};
  for (size_t i = 0; i < 3; ++i) {
    caption_labels_[i] = MakeLabel(panel2_, label_names[i], texts[i], QPoint(8, kLabelTops[i]));
    auto* edit = new QLineEdit(panel2_);
    edit->setObjectName(QStringLiteral("Edit%1").arg(i + 1));
    edit->setAccessibleName(texts[i]);
    edit->setGeometry(kViewerEditLeft, kEditTops[i], 100, kEditHeight);
    auto stored = i == 2 ? std::function<QString(const QString&)>(
                               [this](const QString& text) { return captions_.StoredDescription(text); })
                         : [](const QString& text) { return text; };
    edit->setValidator(new CaptionValidator(std::move(stored), loading_texts_, edit));
    edit->installEventFilter(this);
    connect(edit, &QLineEdit::textChanged, this, [this] {
      if (!loading_texts_) captions_.SetCaptionsDirty(true);
    });
    caption_labels_[i]->setBuddy(edit);
    edits_[i] = edit;
  }
  date_button_ =
      MakeButton(panel2_, "SpeedButton3", QStringLiteral("Календарь"), "date.png", QRect(64, 28, 20, 19));
  date_button_->setIconSize(QSize(16, 16));
  connect(date_button_, &QToolButton::clicked, this, &ViewerWindow::ChooseDate);
  const std::array<const char*, 2> arrows = {"scroll_left.png", "scroll_right.png"};
  for (int i = 0; i < 6; ++i) {
    // SpeedButton13 ... 15 hide text (tags 1, 3, 5), SpeedButton16 ... 18 bring it back (2, 4, 6).
    const int row = i % 3;
    const int column = i / 3;
    QToolButton* button = MakeButton(
        panel2_, QStringLiteral("SpeedButton%1").arg(13 + i).toLatin1().constData(),
        column == 0 ? QStringLiteral("Прокрутить текст влево") : QStringLiteral("Прокрутить текст вправо"),
        nullptr, QRect(0, kEditTops[static_cast<size_t>(row)], kViewerScrollButtonWidth, 22));
    button->setIcon(QIcon(AssetPath(arrows[static_cast<size_t>(column)])));
    button->setIconSize(QSize(11, 16));
    button->setProperty("tag", row * 2 + column + 1);
    connect(button, &QToolButton::pressed, this, [this, button] {
      scroll_timer_->setProperty("tag", button->property("tag"));
      scroll_timer_->start();
    });
    connect(button, &QToolButton::released, scroll_timer_, &QTimer::stop);
    scroll_buttons_[static_cast<size_t>(i)] = button;
  }
}

template <typename Command>
void ViewerWindow::Guard(Command&& command) {
  boundary_.Run(this, std::forward<Command>(command));
}

int ViewerWindow::CellCount() const { return static_cast<int>(session_.Pictures().size()); }

bool ViewerWindow::SlideShowRunning() const { return show_running_; }

bool ViewerWindow::Decoding() const { return decoder_ && !decoder_->Idle(); }

bool ViewerWindow::ShownSharp() const {
  const ViewerPicture* picture = shown_.animation ? animation_ : still_;
  return picture->Sharp() && !picture->Image().isNull();
}

// ---- opening and set-up ----

void ViewerWindow::Open(int index) {
  current_index_ = std::clamp(index, 0, std::max(CellCount() - 1, 0));
  ShowCell(current_index_);
}

void ViewerWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A window restored from the task bar is shown again by the system: that is no new viewing.
  if (event->spontaneous() || set_up_) return;
  set_up_ = true;
  Guard([this] { ViewerSetUp(); });
}

void ViewerWindow::ViewerSetUp() {
  if (QScreen* screen = this->screen(); screen != nullptr && !isMaximized() && !isFullScreen())
    setGeometry(screen->availableGeometry());
  Layout();
  panel1_->SetFill(theme_.toolbar_fill);
  panel2_->SetFill(theme_.caption_fill);
  if (session_.AlbumHasBackground() && !album_background_.isNull()) {
    if (album_background_.width() > width()) {
      QApplication::setOverrideCursor(Qt::WaitCursor);
      QImage scaled;
      // The main window keeps its own picture: only the viewer's copy is stretched to the window.
      if (ScaleBitmapNearest(scaled, album_background_, width(), height() - panel2_->height()))
        background_ = scaled;
      QApplication::restoreOverrideCursor();
    } else {
      background_ = album_background_;
    }
  } else {
    background_ = theme_.sheet_fill;
  }
  background_tile_ = QPixmap();
  for (QWidget* field : std::initializer_list<QWidget*>{interval_, zoom_box_}) {
    SetColour(field, QPalette::Base, theme_.field_colour);
    SetColour(field, QPalette::Text, theme_.inverse_colour);
  }
  for (QLabel* label : {interval_label_, sound_label_, zoom_label_, caption_labels_[0], caption_labels_[1],
                        caption_labels_[2]}) {
    SetColour(label, QPalette::WindowText, theme_.inverse_colour);
  }
  // ApplyCaptionFont: the theme holds the caption font of the options.
  for (QLineEdit* edit : edits_) {
    edit->setFont(theme_.caption_font);
    SetColour(edit, QPalette::Text, theme_.caption_text_colour);
  }
  zoom_selection_ = kZoomBestFit;
  zoom_box_->setCurrentIndex(kZoomBestFit);
  Place(false);
  ApplyButtons(StepButtonsAt(current_index_, CellCount()));
  PrefetchNeighbours();
  if (current_index_ < CellCount()) ShowCaptionsOf(current_index_, false);
  captions_.SetCaptionsDirty(false);
  ShowSoundState();
  FocusTarget();
  raise();
  activateWindow();
}

ViewerArea ViewerWindow::Area() const {
  ViewerArea area;
  area.client_width = width();
  area.client_height = height();
  area.toolbar_top = panel1_->y();
  area.toolbar_height = panel1_->height();
  area.caption_height = panel2_->height();
  return area;
}

ZoomBox ViewerWindow::Box() const { return {zoom_selection_, zoom_box_->lineEdit()->text().toStdString()}; }

ToolBarGeometry ViewerWindow::ToolBarNow() const {
  ToolBarGeometry geometry;
  geometry.slide_button_left = slide_button_->x();
  geometry.slide_button_width = slide_button_->width();
  geometry.interval_label_left = interval_label_->x();
  geometry.sound_button_width = sound_button_->width();
  geometry.sound_label_width = sound_label_->width();
  return geometry;
}

void ViewerWindow::Layout() {
  ViewerLayoutInput in;
  in.client_width = width();
  in.client_height = height();
  in.caption_height = panel2_->height();
  in.edit_left = edits_[0]->x();
  in.scroll_button_width = scroll_buttons_[0]->width();
  in.show_running = show_running_;
  in.tool_bar = ToolBarNow();
  const ViewerLayout layout = LayoutViewer(in);
  panel1_->setGeometry(0, 0, layout.toolbar_width, panel1_->height());
  panel2_->setGeometry(0, layout.caption_top, layout.caption_width, panel2_->height());
  for (QLineEdit* edit : edits_) edit->resize(std::max(layout.edit_width, 0), edit->height());
  for (size_t i = 0; i < scroll_buttons_.size(); ++i) {
    scroll_buttons_[i]->move(i < 3 ? layout.scroll_left_column : layout.scroll_right_column,
                             scroll_buttons_[i]->y());
  }
  ApplyPlaces(layout.places);
  // The bars lie over a dragged picture.
  panel1_->raise();
  panel2_->raise();
}

void ViewerWindow::ApplyPlaces(const ToolBarPlaces& places) {
  sound_button_->move(places.sound_button_left, sound_button_->y());
  sound_label_->move(places.sound_label_left, sound_label_->y());
  zoom_box_->move(places.zoom_left, zoom_box_->y());
  zoom_label_->move(places.zoom_left, zoom_label_->y());
}

void ViewerWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  Layout();
  // The window manager may give the window its final size only after it is shown: the picture
  // follows, so that it is never placed for a size the window does not have.
  if (set_up_) Guard([this] { Place(false); });
}

void ViewerWindow::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  if (background_.isNull()) {
    painter.fillRect(event->rect(), theme_.window_colour);
  } else {
    if (background_tile_.isNull()) background_tile_ = QPixmap::fromImage(background_);
    painter.drawTiledPixmap(rect(), background_tile_);
  }
}

void ViewerWindow::ApplyButtons(StepButtons buttons) {
  previous_button_->setEnabled(buttons.previous_enabled);
  next_button_->setEnabled(buttons.next_enabled);
}

StepButtons ViewerWindow::Buttons() const {
  return {previous_button_->isEnabled(), next_button_->isEnabled()};
}

void ViewerWindow::ShowSoundState() {
  const bool on = session_.SoundOn();
  sound_label_->setText(on ? QStringLiteral("вкл") : QStringLiteral("выкл"));
  sound_label_->adjustSize();
  sound_label_->move(CentredLabelLeft(sound_button_->x(), sound_button_->width(), sound_label_->width()),
                     sound_label_->y());
  sound_button_->setIcon(QIcon(AssetPath(on ? "viewer_sound_on.png" : "viewer_sound_off.png")));
}

void ViewerWindow::FocusTarget() { focus_target_->setFocus(Qt::OtherFocusReason); }

// ---- the picture on screen ----

QImage ViewerWindow::FallbackImage(bool gif) {
  QImage& fallback = gif ? fallback_gif_ : fallback_jpg_;
  if (fallback.isNull()) {
    fallback = DecodePicture(files_.CantOpen(gif)).image;
    if (fallback.isNull()) {
      // Without the program's fallback pictures a grey plate stands for the picture.
      fallback = QImage(160, 120, QImage::Format_RGB32);
      fallback.fill(QColor(128, 128, 128));
    }
  }
  return fallback;
}

void ViewerWindow::ShowCell(int index) {
  if (index < 0 || index >= CellCount()) return;
  const SessionPicture& picture = session_.Pictures()[static_cast<size_t>(index)];
  ShowPicture(index, picture.PictureNumber, picture.path, picture.natural_size, picture.failed);
}

std::optional<int> ViewerWindow::CellOfNumber(int number) const {
  const std::vector<SessionPicture>& pictures = session_.Pictures();
  // Cells follow the numbers, with a gap where a file was missing when the album was shown.
  const int guess = std::clamp(number - 1, 0, std::max(CellCount() - 1, 0));
  for (int i = guess; i >= 0 && i < CellCount(); --i) {
    if (pictures[static_cast<size_t>(i)].PictureNumber == number) return i;
    if (pictures[static_cast<size_t>(i)].PictureNumber < number) break;
  }
  return std::nullopt;
}

void ViewerWindow::ShowPicture(int id, int number, const QString& path, QSize natural, bool failed) {
  movie_.reset();
  shown_ = Shown{};
  shown_.id = id;
  shown_.number = number;
  shown_.path = path;
  const PictureKind kind = KindOf(path);
  shown_.animation = kind == PictureKind::kGif;
  shown_.failed = failed || kind == PictureKind::kUnknown;
  shown_.natural = natural;
  if (!shown_.failed && shown_.animation) {
    movie_ = std::make_unique<QMovie>(path);
    if (movie_->isValid()) {
      connect(movie_.get(), &QMovie::frameChanged, this, [this] {
        shown_.image = movie_->currentImage();
        animation_->SetPicture(shown_.image, {display_.width, display_.height}, true);
      });
      movie_->jumpToFrame(0);
      shown_.image = movie_->currentImage();
      if (shown_.natural.isEmpty()) shown_.natural = shown_.image.size();
    } else {
      movie_.reset();
      shown_.failed = true;
    }
  } else if (!shown_.failed) {
    if (shown_.natural.isEmpty()) {
      const std::optional<QSize> size = ProbePictureSize(path);
      if (size) {
        shown_.natural = *size;
      } else {
        shown_.failed = true;
      }
    }
    const auto ready = ready_.find(id);
    if (ready != ready_.end() && ready->second.path == path) {
      if (ready->second.failed) {
        shown_.failed = true;
      } else {
        shown_.image = ready->second.image;
      }
    } else if (thumbnail_ && id >= 0 && id < CellCount() &&
               session_.Pictures()[static_cast<size_t>(id)].path == path) {
      shown_.image = thumbnail_(id);
    }
  }
  if (shown_.failed) {
    shown_.image = FallbackImage(shown_.animation);
    shown_.natural = shown_.image.size();
  }
  still_->setVisible(!shown_.animation);
  animation_->setVisible(shown_.animation);
  if (set_up_ || isVisible()) Place(false);
  if (movie_) movie_->start();
}

void ViewerWindow::ShowFallback() {
  shown_.failed = true;
  movie_.reset();
  shown_.image = FallbackImage(shown_.animation);
  shown_.natural = shown_.image.size();
  Place(false);
}

bool ViewerWindow::Place(bool zoom_changed) {
  const PixelSize picture{shown_.natural.width(), shown_.natural.height()};
  const ZoomBox box = Box();
  Placement placed =
      shown_.animation ? PlaceAnimation(picture, Area(), box) : PlacePicture(picture, Area(), box);
  if (placed.outcome == Placement::Outcome::kPlaced &&
      std::max(placed.display.width, placed.display.height) > kMaxShownSide) {
    // Beyond what a window can hold the zoom stops, and the box says where.
    const int percent =
        static_cast<int>(int64_t{kMaxShownSide} * 100 / std::max(picture.width, picture.height));
    zoom_selection_.reset();
    zoom_box_->setCurrentIndex(-1);
    zoom_box_->setEditText(QString::fromStdString(PercentText(percent)));
    placed = shown_.animation ? PlaceAnimation(picture, Area(), Box()) : PlacePicture(picture, Area(), Box());
  }
  if (placed.outcome == Placement::Outcome::kConversionError) {
    ReportConversion(QString::fromStdString(box.text));
    return false;
  }
  if (placed.outcome == Placement::Outcome::kUnchanged) return true;
  display_ = placed.display;
  frame_ = zoom_changed ? ZoomChangedFrame(placed) : placed.frame;
  ApplyFrame();
  RequestSharp();
  return true;
}

void ViewerWindow::ApplyFrame() {
  frame_panel_->setGeometry(frame_.left, frame_.top, frame_.width, frame_.height);
  ViewerPicture* picture = shown_.animation ? animation_ : still_;
  picture->setGeometry(1, 1, display_.width, display_.height);
  const QSize display(display_.width, display_.height);
  picture->SetPicture(
      shown_.image, display,
      shown_.animation || shown_.failed || !DecodeClient::NeedsRedecode(shown_.image.size(), display));
  const bool draggable = !FrameFitsBand(frame_, Area());
  for (ViewerPicture* each : {still_, animation_})
    each->setCursor(draggable ? (dragging_ ? Qt::ClosedHandCursor : Qt::OpenHandCursor) : Qt::ArrowCursor);
  panel1_->raise();
  panel2_->raise();
}

void ViewerWindow::RequestFor(int id, const QString& path, QSize natural, int priority) {
  if (path.isEmpty() || KindOf(path) == PictureKind::kGif || KindOf(path) == PictureKind::kUnknown) return;
  const ZoomBox box = Box();
  const Placement placed = PlacePicture({natural.width(), natural.height()}, Area(), box);
  if (placed.outcome != Placement::Outcome::kPlaced) return;
  const QSize display(placed.display.width, placed.display.height);
  if (display.isEmpty()) return;
  requested_[id] = path;
  // Up to its own size a picture is decoded (for a JPEG, at the smallest DCT scale that covers it)
  // and stretched for the screen; beyond it the whole picture is enlarged where it is painted.
  if (display.width() >= natural.width() || display.height() >= natural.height()) {
    decoder_->RequestFullSize(id, path, priority);
  } else {
    decoder_->Request(id, path, display, priority);
  }
}

void ViewerWindow::RequestSharp() {
  if (shown_.animation || shown_.failed || shown_.path.isEmpty()) return;
  const QSize display(display_.width, display_.height);
  if (!DecodeClient::NeedsRedecode(shown_.image.size(), display) && still_->Sharp()) return;
  RequestFor(shown_.id, shown_.path, shown_.natural, DecodeClient::kUrgent);
}

void ViewerWindow::PrefetchNeighbours() {
  const int count = CellCount();
  const int first = std::max(current_index_ - 1, 0);
  const int last = std::min(current_index_ + 1, count - 1);
  decoder_->SetVisible(first, last);
  decoder_->CancelOutside(first, last);
  for (auto it = ready_.begin(); it != ready_.end();)
    it = it->first < first || it->first > last ? ready_.erase(it) : std::next(it);
  // The picture the user waits for comes first: the neighbours are decoded once it is sharp.
  neighbours_wanted_ = !ShownSharp() && !shown_.failed && !shown_.animation;
  if (neighbours_wanted_) return;
  for (int index : {current_index_ + 1, current_index_ - 1}) {
    if (index < 0 || index >= count) continue;
    const SessionPicture& picture = session_.Pictures()[static_cast<size_t>(index)];
    if (picture.failed || picture.natural_size.isEmpty()) continue;
    RequestFor(index, picture.path, picture.natural_size, kNeighbourPriority);
  }
}

void ViewerWindow::PrefetchNextSlide() {
  const int count = CellCount();
  if (count < 1) return;
  int next = slide_position_ + 1;
  if (next > count) next = 1;
  const std::optional<int> cell = CellOfNumber(next);
  for (auto it = ready_.begin(); it != ready_.end();)
    it = it->first != cell && it->first != shown_.id ? ready_.erase(it) : std::next(it);
  const int shown = std::clamp(shown_.id, 0, count - 1);
  const int id = cell.value_or(shown);
  decoder_->SetVisible(std::min(id, shown), std::max(id, shown));
  // Slides without a cell have ids of their own, above the cells.
  decoder_->CancelOutside(std::min(id, shown),
                          shown_.id >= kSlideWithoutCell ? shown_.id : std::max(id, shown));
  neighbours_wanted_ = !ShownSharp() && !shown_.failed && !shown_.animation;
  if (neighbours_wanted_ || !cell) return;
  const SessionPicture& picture = session_.Pictures()[static_cast<size_t>(id)];
  if (picture.failed || picture.natural_size.isEmpty()) return;
  RequestFor(id, picture.path, picture.natural_size, kNeighbourPriority);
}

void ViewerWindow::OnDecoded(int id, const QImage& image, QSize natural_size, bool failed) {
  const auto requested = requested_.find(id);
  if (requested == requested_.end()) return;
  const QString path = requested->second;
  if (id == shown_.id && path == shown_.path && !shown_.animation && !shown_.failed) {
    if (failed) {
      ShowFallback();
    } else {
      if (natural_size.isValid() && natural_size != shown_.natural) {
        shown_.natural = natural_size;
        shown_.image = image;
        Place(false);
      } else if (shown_.image.isNull() || !still_->Sharp() ||
                 image.width() * image.height() >= shown_.image.width() * shown_.image.height()) {
        shown_.image = image;
        ApplyFrame();
      }
    }
    if (neighbours_wanted_ && (ShownSharp() || shown_.failed)) {
      if (show_running_) {
        PrefetchNextSlide();
      } else {
        PrefetchNeighbours();
      }
    }
  }
  if (id != shown_.id) ready_[id] = ReadyPicture{path, image, failed};
}

// ---- captions ----

void ViewerWindow::ShowEditTexts(const CaptionTexts& texts) {
  loading_texts_ = true;
  edits_[0]->setText(texts.Title);
  edits_[1]->setText(texts.Date);
  edits_[2]->setText(texts.Description);
  loading_texts_ = false;
  captions_.SetCaptionsDirty(false);
}

bool ViewerWindow::ShowCaptionsOf(int index, bool play_sound) {
  const int key = session_.OpenAlbumKey();
  // The cell's own picture number: after a file that was missing it is not the position + 1.
  const bool is_cell = index >= 0 && index < CellCount();
  const int number = is_cell ? session_.Pictures()[static_cast<size_t>(index)].PictureNumber : index + 1;
  std::optional<Picture> found;
  const bool read = boundary_.Run(
      this, [&] { found = FindPicture(files_.Database().toStdString(), key, number, files_.StoredPaths()); });
  const Picture texts = found.value_or(Picture{});
  const QString path =
      is_cell ? session_.Pictures()[static_cast<size_t>(index)].path : FromStd(texts.FileName);
  captions_.Load(key, number, path, {FromStd(texts.Title), FromStd(texts.Date), FromStd(texts.Description)},
                 options_.FileNameDesc);
  ShowEditTexts(captions_.Shown());
  if (play_sound) {
    emit PictureSoundStopped();
    const QString sound = FromStd(texts.SoundFile);
    if (!sound.isEmpty() && session_.SoundOn() && QFileInfo(sound).isFile()) emit PictureSoundWanted(sound);
  }
  return read;
}

void ViewerWindow::StoreShownCaptions() {
  if (captions_.CaptionsDirty() && captions_.HasPicture()) {
    if (options_.AskBeforeSave && !dialogs_.Question(this, QStringLiteral("Сохранить изменения?"))) {
      // Declined: the edits are dropped, not asked about again at the next command.
      captions_.SetCaptionsDirty(false);
    } else {
      const CaptionTexts edited{edits_[0]->text(), edits_[1]->text(), edits_[2]->text()};
      boundary_.Run(this, [&] {
        try {
          if (captions_.Store(files_, edited) == PendingCaptions::StoreOutcome::kWriteFailed) {
            dialogs_.Information(this, QString::fromUtf8(kCaptionsWriteErrorText));
            return;
          }
          emit CaptionsStored(captions_.AlbumKey(), captions_.PictureNumber());
        } catch (const TextError& error) {
          dialogs_.Information(
              this, QStringLiteral("Подпись не сохранена: в тексте «%1» есть знаки, которые нельзя "
                                   "сохранить: %2")
                        .arg(FromStd(error.text()), FromStd(UnrepresentableCharacters(error.text()))));
        }
      });
    }
  }
  FocusTarget();
}

void ViewerWindow::ChooseDate() {
  Guard([this] {
    const std::optional<QDate> date = dialogs_.ChooseDate(this, calendar_date_);
    if (!date) return;
    calendar_date_ = *date;
    edits_[1]->setText(QLocale(QLocale::Russian).toString(*date, QLocale::ShortFormat));
  });
}

void ViewerWindow::ScrollTick() {
  Guard([this] { ScrollCaptions(); });
}

void ViewerWindow::ScrollCaptions() {
  const int tag = scroll_timer_->property("tag").toInt();
  if (tag < 1 || tag > 6) return;
  const size_t row = static_cast<size_t>((tag - 1) / 2);
  const CaptionTexts& loaded = captions_.Shown();
  const std::array<const QString*, 3> texts = {&loaded.Title, &loaded.Date, &loaded.Description};
  QLineEdit* edit = edits_[row];
  const QString current = edit->text();
  loading_texts_ = true;
  if (tag % 2 == 1) {
    edit->setText(current.mid(ScrollDropCount(static_cast<int>(current.size()))));
  } else {
    const QString& whole = *texts[row];
    edit->setText(
        whole.right(ScrollBackKeepCount(static_cast<int>(whole.size()), static_cast<int>(current.size()))));
  }
  loading_texts_ = false;
  // Scrolled text is only for reading: it is never stored as an edit.
  captions_.SetCaptionsDirty(false);
}

// ---- stepping ----

void ViewerWindow::StepNext() { Step(&kadrion::StepNext); }

void ViewerWindow::StepPrevious() { Step(&kadrion::StepPrevious); }

void ViewerWindow::Step(StepOutcome (*rule)(int, int, StepButtons)) {
  Guard([this, rule] {
    StoreShownCaptions();
    const StepOutcome outcome = rule(current_index_, CellCount(), Buttons());
    ApplyButtons(outcome.buttons);
    if (!outcome.moved) return;
    current_index_ = outcome.current_index;
    ShowCaptionsOf(current_index_, true);
    ShowCell(current_index_);
    PrefetchNeighbours();
  });
}

// ---- the slide show ----

void ViewerWindow::ToggleSlideShow() {
  Guard([this] {
    StoreShownCaptions();
    // The show starts after the picture on screen, which after a cell whose file was missing is not
    // the cell's position + 1.
    const int on_screen = shown_.number > 0 ? shown_.number - 1 : current_index_;
    const SlideShowToggle toggle =
        kadrion::ToggleSlideShow(show_running_, on_screen, slide_position_, Buttons(), ToolBarNow());
    show_running_ = toggle.running;
    if (show_running_) {
      slide_timer_->start();
    } else {
      slide_timer_->stop();
    }
    interval_->setVisible(show_running_);
    interval_label_->setVisible(show_running_);
    ApplyButtons(SlideShowButtons(show_running_, current_index_, CellCount()));
    slide_position_ = toggle.slide_position;
    ApplyPlaces(toggle.places);
    if (show_running_) {
      PrefetchNextSlide();
    } else {
      PrefetchNeighbours();
    }
  });
}

void ViewerWindow::StopShow() {
  if (show_running_) ToggleSlideShow();
}

void ViewerWindow::SlideTick() {
  // A tick never runs inside another: the timer waits while a question about the edits is open.
  const bool was_running = slide_timer_->isActive();
  slide_timer_->stop();
  std::optional<SlideTickOutcome> outcome;
  std::optional<Picture> found;
  const bool read = boundary_.Run(this, [&] {
    // What was typed during the show belongs to the slide it was typed under.
    StoreShownCaptions();
    const std::string database = files_.Database().toStdString();
    const int key = session_.OpenAlbumKey();
    outcome = kadrion::SlideTick(slide_position_, CellCount(), slide_round_, [&](int number) {
      found = FindPicture(database, key, number, files_.StoredPaths());
      return found.has_value();
    });
  });
  if (!read || !outcome) {
    // The database cannot be read: the show stops rather than report it at every tick.
    if (show_running_) StopShow();
    return;
  }
  slide_position_ = outcome->slide_position;
  if (outcome->shown_number && found) Guard([&] { ShowSlide(*outcome->shown_number, *found); });
  if (outcome->stop_show || !outcome->shown_number) {
    StopShow();
    return;
  }
  if (was_running && show_running_) slide_timer_->start();
  Guard([this] { PrefetchNextSlide(); });
}

void ViewerWindow::ShowSlide(int number, const Picture& picture) {
  const QString path = FromStd(picture.FileName);
  // A slide without a cell (its file was missing when the album was shown) keeps apart from the cells.
  int id = kSlideWithoutCell + number;
  QSize natural;
  bool failed = false;
  if (const std::optional<int> cell = CellOfNumber(number);
      cell && session_.Pictures()[static_cast<size_t>(*cell)].path == path) {
    id = *cell;
    natural = session_.Pictures()[static_cast<size_t>(id)].natural_size;
    failed = session_.Pictures()[static_cast<size_t>(id)].failed;
  }
  ShowPicture(id, number, path, natural, failed);
  const QString sound = FromStd(picture.SoundFile);
  if (!sound.isEmpty() && session_.SoundOn() && QFileInfo(sound).isFile()) emit PictureSoundWanted(sound);
  // The slide's own texts, without the file name in front: edits are stored for this slide.
  captions_.Load(session_.OpenAlbumKey(), number, path,
                 {FromStd(picture.Title), FromStd(picture.Date), FromStd(picture.Description)}, false);
  ShowEditTexts(captions_.Shown());
}

void ViewerWindow::IntervalChanged(int milliseconds) {
  Guard([&] {
    // While the user types a number into the box the focus stays there, digit after digit.
    const bool typing = interval_->hasFocus();
    StoreShownCaptions();
    if (typing) interval_->setFocus(Qt::OtherFocusReason);
    slide_timer_->setInterval(milliseconds);
  });
}

void ViewerWindow::ToggleSound() {
  Guard([this] {
    StoreShownCaptions();
    session_.SetSoundOn(!session_.SoundOn());
    emit SoundToggled(session_.SoundOn());
  });
}

// ---- zoom ----

void ViewerWindow::ReportConversion(const QString& text) {
  QString digits;
  for (QChar c : text) {
    if (c < u'0' || c > u'9') break;
    digits += c;
  }
  dialogs_.Information(this, QStringLiteral("«%1» не является допустимым целым числом").arg(digits));
}

void ViewerWindow::ZoomChanged() {
  Guard([this] {
    StoreShownCaptions();
    Place(true);
  });
}

void ViewerWindow::StepZoom(ZoomKey key) {
  const std::optional<int> current = CurrentZoomPercent(Box(), display_.width, shown_.natural.width());
  if (!current) {
    ReportConversion(zoom_box_->lineEdit()->text());
    return;
  }
  const int percent = ZoomKeyStep(*current, key);
  zoom_selection_.reset();
  zoom_box_->setCurrentIndex(-1);
  zoom_box_->setEditText(QString::number(percent));
  Place(false);
  zoom_box_->setEditText(QString::fromStdString(PercentText(percent)));
}

void ViewerWindow::wheelEvent(QWheelEvent* event) {
  const int delta = event->angleDelta().y();
  event->accept();
  if (delta == 0 || event->buttons() != Qt::NoButton) return;
  Guard([&] {
    if (event->modifiers() == Qt::ControlModifier) {
      const std::optional<int> current = CurrentZoomPercent(Box(), display_.width, shown_.natural.width());
      if (!current) {
        ReportConversion(zoom_box_->lineEdit()->text());
        return;
      }
      const int percent = ZoomWheelStep(*current, delta);
      zoom_selection_.reset();
      zoom_box_->setCurrentIndex(-1);
      zoom_box_->setEditText(QString::number(percent));
      ZoomChanged();
      zoom_box_->setEditText(QString::fromStdString(PercentText(percent)));
      return;
    }
    if (event->modifiers() != Qt::NoModifier) return;
    const WheelOutcome outcome = CountWheel(wheel_count_, delta, Buttons());
    wheel_count_ = outcome.wheel_count;
    if (outcome.step == StepDirection::kPrevious) StepPrevious();
    if (outcome.step == StepDirection::kNext) StepNext();
  });
}

// ---- keys and the mouse ----

void ViewerWindow::HandleKeyRelease(QKeyEvent* event, KeySource source) {
  const int key = event->key();
  if (key == Qt::Key_Escape) {
    close();
    return;
  }
  if (key == Qt::Key_Left) {
    if (previous_button_->isEnabled()) StepPrevious();
    return;
  }
  if (key == Qt::Key_Right) {
    if (next_button_->isEnabled()) StepNext();
    return;
  }
  if (source == KeySource::kZoomBox) {
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      ZoomChanged();
      zoom_box_->setEditText(
          QString::fromStdString(WithPercentSign(zoom_box_->lineEdit()->text().toStdString())));
    }
    return;
  }
  // In a caption edit a plus or a minus is a character of the text, not a zoom step.
  if (source == KeySource::kCaptionEdit) return;
  if (key == Qt::Key_Plus || key == Qt::Key_Equal) Guard([this] { StepZoom(ZoomKey::kIn); });
  if (key == Qt::Key_Minus || key == Qt::Key_Underscore) Guard([this] { StepZoom(ZoomKey::kOut); });
}

void ViewerWindow::keyReleaseEvent(QKeyEvent* event) { HandleKeyRelease(event, KeySource::kOther); }

bool ViewerWindow::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  // Events arrive while the controls are still being made.
  if (zoom_box_ == nullptr || panel2_ == nullptr) return QWidget::eventFilter(watched, event);
  const bool zoom_box = watched == zoom_box_ || watched == zoom_box_->lineEdit();
  if (zoom_box && type == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    // Enter is the viewer's, on release: the box must not pick an item of its own.
    if (key == Qt::Key_Return || key == Qt::Key_Enter) return true;
  }
  if (type == QEvent::KeyRelease) {
    const bool caption_edit = std::find(edits_.begin(), edits_.end(), watched) != edits_.end();
    if (zoom_box || caption_edit || watched == interval_ || watched == focus_target_) {
      HandleKeyRelease(static_cast<QKeyEvent*>(event), zoom_box       ? KeySource::kZoomBox
                                                       : caption_edit ? KeySource::kCaptionEdit
                                                                      : KeySource::kOther);
      return true;
    }
  }
  if (watched == sound_label_ && type == QEvent::MouseButtonRelease) {
    ToggleSound();
    return true;
  }
  if (watched == panel1_ && type == QEvent::MouseButtonRelease) {
    Guard([this] { StoreShownCaptions(); });
    return true;
  }
  if ((watched == panel1_ || watched == panel2_) && type == QEvent::MouseButtonDblClick) return true;
  const bool mouse_event = type == QEvent::MouseButtonPress || type == QEvent::MouseMove ||
                           type == QEvent::MouseButtonRelease || type == QEvent::MouseButtonDblClick;
  if ((watched == still_ || watched == animation_) && mouse_event) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    switch (type) {
      case QEvent::MouseButtonPress:
        // PanFrame: a picture larger than the band follows the mouse until the button is let go.
        if (!FrameFitsBand(frame_, Area())) {
          dragging_ = true;
          drag_start_ = mouse->globalPosition().toPoint();
          drag_frame_start_ = QPoint(frame_.left, frame_.top);
          static_cast<QWidget*>(watched)->setCursor(Qt::ClosedHandCursor);
        }
        return true;
      case QEvent::MouseMove:
        if (dragging_) {
          const QPoint moved = mouse->globalPosition().toPoint() - drag_start_;
          frame_.left = drag_frame_start_.x() + moved.x();
          frame_.top = drag_frame_start_.y() + moved.y();
          frame_panel_->move(frame_.left, frame_.top);
        }
        return true;
      case QEvent::MouseButtonRelease:
        if (dragging_) {
          dragging_ = false;
          frame_ = PullFrameBack(frame_, Area());
          ApplyFrame();
        }
        Guard([this] { StoreShownCaptions(); });
        return true;
      case QEvent::MouseButtonDblClick:
        close();
        return true;
      default:
        break;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void ViewerWindow::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  Guard([this] { StoreShownCaptions(); });
}

void ViewerWindow::mouseDoubleClickEvent(QMouseEvent* event) {
  event->accept();
  close();
}

// ---- closing ----

void ViewerWindow::CloseViewer() {
  if (closed_) return;
  closed_ = true;
  slide_timer_->stop();
  scroll_timer_->stop();
  show_running_ = false;
  // Edits typed in the viewer are not lost with it.
  Guard([this] { StoreShownCaptions(); });
  if (options_.SoundOnly) emit PictureSoundStopped();
  movie_.reset();
  decoder_->CancelAll();
}

void ViewerWindow::closeEvent(QCloseEvent* event) {
  CloseViewer();
  event->accept();
}

}  // namespace kadrion
