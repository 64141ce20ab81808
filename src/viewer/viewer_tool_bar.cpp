#include "viewer/viewer_tool_bar.h"

#include <QComboBox>
#include <QEvent>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QSpinBox>
#include <QToolButton>

#include "assets/asset_path.h"
#include "widgets/toolbar_more.h"
#include "widgets/window_theme.h"

namespace kadrion {
namespace {

constexpr int kSlideIntervalMs = 2000;

}  // namespace

QToolButton* MakeViewerButton(QWidget* parent, const QString& name, const QString& hint, const char* icon,
                              QRect geometry) {
  auto* button = new QToolButton(parent);
  button->setObjectName(name);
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

QLabel* MakeViewerLabel(QWidget* parent, const char* name, const QString& text, QPoint at) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QString::fromLatin1(name));
  QFont bold = label->font();
  bold.setBold(true);
  label->setFont(bold);
  label->adjustSize();
  label->move(at);
  return label;
}

void SetViewerColour(QWidget* widget, int role, const QColor& colour) {
  QPalette palette = widget->palette();
  palette.setColor(static_cast<QPalette::ColorRole>(role), colour);
  widget->setPalette(palette);
}

ViewerToolBar::ViewerToolBar(QWidget* parent) : TexturedPanel(parent) {
  setObjectName(QStringLiteral("Panel1"));
  setAccessibleName(QStringLiteral("Панель инструментов просмотра"));
  resize(width(), kViewerToolBarHeight);
  previous_button_ =
      MakeViewerButton(this, QStringLiteral("SpeedButton1"), QStringLiteral("Предыдущая картинка"),
                       "viewer_prev.png", QRect(6, 4, 38, 32));
  next_button_ = MakeViewerButton(this, QStringLiteral("SpeedButton2"), QStringLiteral("Следующая картинка"),
                                  "viewer_next.png", QRect(50, 4, 38, 32));
  slide_button_ =
      MakeViewerButton(this, QStringLiteral("SpeedButton4"), QStringLiteral("Слайд шоу"),
                       "viewer_slide_show.png", QRect(kSlideButtonLeft, 4, kSlideButtonWidth, 32));
  connect(previous_button_, &QToolButton::clicked, this, &ViewerToolBar::PreviousClicked);
  connect(next_button_, &QToolButton::clicked, this, &ViewerToolBar::NextClicked);
  connect(slide_button_, &QToolButton::clicked, this, &ViewerToolBar::SlideShowClicked);

  interval_ = new QSpinBox(this);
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
  connect(interval_, &QSpinBox::valueChanged, this, &ViewerToolBar::IntervalChanged);
  interval_label_ = MakeViewerLabel(this, "Label1", QStringLiteral("ms"), QPoint(kIntervalLabelLeft, 13));
  interval_label_->hide();

  sound_button_ =
      MakeViewerButton(this, QStringLiteral("SpeedButton6"), QStringLiteral("Вкл / выкл звук"), nullptr,
                       QRect(kSlideButtonLeft + kSlideButtonWidth + 10, 2, kSoundButtonWidth, 37));
  sound_button_->setIconSize(QSize(22, 22));
  sound_button_->setStyleSheet(QStringLiteral("QToolButton { padding-bottom: 12px; }"));
  connect(sound_button_, &QToolButton::clicked, this, &ViewerToolBar::SoundClicked);
  sound_label_ = MakeViewerLabel(this, "Label2", QStringLiteral("вкл"), QPoint(sound_button_->x(), 25));
  sound_label_->setAccessibleName(QStringLiteral("Звук: вкл"));
  sound_label_->installEventFilter(this);

  zoom_label_ = MakeViewerLabel(this, "Label3", QStringLiteral("Масштаб"), QPoint(0, 2));
  zoom_box_ = new QComboBox(this);
  zoom_box_->setObjectName(QStringLiteral("ComboBox1"));
  zoom_box_->setAccessibleName(QStringLiteral("Масштаб"));
  zoom_box_->setToolTip(QStringLiteral("Масштаб"));
  zoom_box_->setEditable(true);
  zoom_box_->lineEdit()->setAccessibleName(zoom_box_->accessibleName());
  zoom_box_->setInsertPolicy(QComboBox::NoInsert);
  // What is typed is what is meant: no item of the list completes "1" into "1600%".
  zoom_box_->setCompleter(nullptr);
  zoom_box_->setFont(bold);
  for (std::string_view text : kZoomChoiceTexts)
    zoom_box_->addItem(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
  zoom_box_->setGeometry(0, 16, 81, 22);
  connect(zoom_box_, &QComboBox::activated, this, [this](int index) {
    zoom_selection_ = index;
    emit ZoomChosen();
  });
  connect(zoom_box_->lineEdit(), &QLineEdit::textEdited, this, [this] { zoom_selection_.reset(); });
  more_ = new ToolbarMore(this);
  // The viewer's keys are the window's: its buttons take no focus, nor does this one.
  more_->setFocusPolicy(Qt::NoFocus);
  more_->move(0, 2);
}

void ViewerToolBar::FitToWidth() {
  PlaceToolbar({previous_button_, next_button_, slide_button_, sound_button_, zoom_box_}, 0, width(), 10,
               *more_);
  sound_label_->setVisible(sound_button_->isVisibleTo(this));
  zoom_label_->setVisible(zoom_box_->isVisibleTo(this));
}

void ViewerToolBar::resizeEvent(QResizeEvent* event) {
  TexturedPanel::resizeEvent(event);
  FitToWidth();
}

QLineEdit* ViewerToolBar::ZoomEdit() const { return zoom_box_->lineEdit(); }

StepButtons ViewerToolBar::Buttons() const {
  return {previous_button_->isEnabled(), next_button_->isEnabled()};
}

void ViewerToolBar::SetButtons(StepButtons buttons) {
  previous_button_->setEnabled(buttons.previous_enabled);
  next_button_->setEnabled(buttons.next_enabled);
}

void ViewerToolBar::ShowInterval(bool shown) {
  interval_->setVisible(shown);
  interval_label_->setVisible(shown);
}

int ViewerToolBar::Interval() const { return interval_->value(); }

ToolBarGeometry ViewerToolBar::Geometry() const {
  ToolBarGeometry geometry;
  geometry.slide_button_left = slide_button_->x();
  geometry.slide_button_width = slide_button_->width();
  geometry.interval_label_left = interval_label_->x();
  geometry.sound_button_width = sound_button_->width();
  geometry.sound_label_width = sound_label_->width();
  return geometry;
}

void ViewerToolBar::ApplyPlaces(const ToolBarPlaces& places) {
  sound_button_->move(places.sound_button_left, sound_button_->y());
  sound_label_->move(places.sound_label_left, sound_label_->y());
  zoom_box_->move(places.zoom_left, zoom_box_->y());
  zoom_label_->move(places.zoom_left, zoom_label_->y());
  FitToWidth();
}

void ViewerToolBar::ShowSoundState(bool on) {
  sound_label_->setText(on ? QStringLiteral("вкл") : QStringLiteral("выкл"));
  // A screen reader says the state as the label shows it.
  sound_label_->setAccessibleName(QStringLiteral("Звук: ") + sound_label_->text());
  sound_label_->adjustSize();
  sound_label_->move(CentredLabelLeft(sound_button_->x(), sound_button_->width(), sound_label_->width()),
                     sound_label_->y());
  sound_button_->setIcon(QIcon(AssetPath(on ? "viewer_sound_on.png" : "viewer_sound_off.png")));
}

void ViewerToolBar::ApplyTheme(const WindowTheme& theme) {
  SetFill(theme.toolbar_fill);
  for (QWidget* field : std::initializer_list<QWidget*>{interval_, zoom_box_}) {
    SetViewerColour(field, QPalette::Base, theme.field_colour);
    SetViewerColour(field, QPalette::Text, theme.inverse_colour);
  }
  for (QLabel* label : {interval_label_, sound_label_, zoom_label_})
    SetViewerColour(label, QPalette::WindowText, theme.inverse_colour);
}

ZoomBox ViewerToolBar::Zoom() const { return {zoom_selection_, ZoomText().toStdString()}; }

void ViewerToolBar::SelectZoom(int index) {
  zoom_selection_ = index;
  zoom_box_->setCurrentIndex(index);
}

void ViewerToolBar::SetZoomText(const QString& text) {
  zoom_selection_.reset();
  zoom_box_->setCurrentIndex(-1);
  zoom_box_->setEditText(text);
}

void ViewerToolBar::ShowZoom(const ZoomBox& zoom) {
  if (zoom.selection) {
    SelectZoom(*zoom.selection);
  } else {
    SetZoomText(QString::fromStdString(WithPercentSign(zoom.text)));
  }
}

QString ViewerToolBar::ZoomText() const { return zoom_box_->lineEdit()->text(); }

void ViewerToolBar::mousePressEvent(QMouseEvent* event) { event->accept(); }

void ViewerToolBar::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  emit Clicked();
}

void ViewerToolBar::mouseDoubleClickEvent(QMouseEvent* event) { event->accept(); }

bool ViewerToolBar::eventFilter(QObject* watched, QEvent* event) {
  // The label under the sound button acts as the button.
  if (watched == sound_label_ && event->type() == QEvent::MouseButtonRelease) {
    emit SoundClicked();
    return true;
  }
  if (watched == sound_label_ && event->type() == QEvent::MouseButtonPress) return true;
  return TexturedPanel::eventFilter(watched, event);
}

}  // namespace kadrion
