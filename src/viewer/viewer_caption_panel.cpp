#include "viewer/viewer_caption_panel.h"

#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QTimer>
#include <QToolButton>

#include "assets/asset_path.h"
#include "platform/user_dialogs.h"
#include "viewer/viewer_layout.h"
#include "viewer/viewer_tool_bar.h"
#include "widgets/caption_scroll.h"
#include "widgets/caption_validator.h"
#include "widgets/window_theme.h"

namespace kadrion {
namespace {

constexpr std::array<int, 3> kEditTops = {3, 27, 51};
constexpr std::array<int, 3> kLabelTops = {8, 32, 56};
constexpr int kEditHeight = 21;
constexpr int kScrollIntervalMs = 50;

}  // namespace

ViewerCaptionPanel::ViewerCaptionPanel(UserDialogs& dialogs, QWidget* parent)
    : TexturedPanel(parent), dialogs_(dialogs) {
  setObjectName(QStringLiteral("Panel2"));
  setAccessibleName(QStringLiteral("Подписи картинки"));
  resize(width(), kViewerCaptionPanelHeight);
  scroll_timer_ = new QTimer(this);
  scroll_timer_->setObjectName(QStringLiteral("Timer2"));
  scroll_timer_->setInterval(kScrollIntervalMs);
  connect(scroll_timer_, &QTimer::timeout, this, &ViewerCaptionPanel::ScrollTick);
  const std::array<const char*, 3> label_names = {"Label4", "Label5", "Label6"};
  const std::array<QString, 3> texts = {QStringLiteral("Заголовок"), QStringLiteral("Дата"),
                                        QStringLiteral("Описание")};
  for (size_t i = 0; i < 3; ++i) {
    labels_[i] = MakeViewerLabel(this, label_names[i], texts[i], QPoint(8, kLabelTops[i]));
    auto* edit = new QLineEdit(this);
    edit->setObjectName(QStringLiteral("Edit%1").arg(i + 1));
    edit->setAccessibleName(texts[i]);
    edit->setGeometry(kViewerEditLeft, kEditTops[i], 100, kEditHeight);
    auto stored = i == 2 ? std::function<QString(const QString&)>([this](const QString& text) {
      return stored_description_ ? stored_description_(text) : text;
    })
                         : [](const QString& text) { return text; };
    edit->setValidator(new CaptionValidator(std::move(stored), showing_own_text_, edit));
    connect(edit, &QLineEdit::textChanged, this, [this] {
      if (!showing_own_text_) emit Edited();
    });
    labels_[i]->setBuddy(edit);
    edits_[i] = edit;
  }
  date_button_ = MakeViewerButton(this, QStringLiteral("SpeedButton3"), QStringLiteral("Календарь"),
                                  "date.png", QRect(64, 28, 20, 19));
  date_button_->setIconSize(QSize(16, 16));
  connect(date_button_, &QToolButton::clicked, this, &ViewerCaptionPanel::ChooseDate);
  const std::array<const char*, 2> arrows = {"scroll_left.png", "scroll_right.png"};
  for (int i = 0; i < 6; ++i) {
    // SpeedButton13 ... 15 hide text (tags 1, 3, 5), SpeedButton16 ... 18 bring it back (2, 4, 6).
    const int row = i % 3;
    const int column = i / 3;
    QToolButton* button = MakeViewerButton(
        this, QStringLiteral("SpeedButton%1").arg(13 + i),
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

void ViewerCaptionPanel::SetStoredDescription(std::function<QString(const QString&)> stored) {
  stored_description_ = std::move(stored);
}

void ViewerCaptionPanel::ShowOwnText(size_t edit, const QString& text) {
  showing_own_text_ = true;
  edits_[edit]->setText(text);
  showing_own_text_ = false;
}

void ViewerCaptionPanel::ShowTexts(const CaptionTexts& texts) {
  loaded_ = texts;
  ShowOwnText(0, texts.Title);
  ShowOwnText(1, texts.Date);
  ShowOwnText(2, texts.Description);
}

CaptionTexts ViewerCaptionPanel::Texts() const {
  return {edits_[0]->text(), edits_[1]->text(), edits_[2]->text()};
}

void ViewerCaptionPanel::ScrollTick() {
  const int tag = scroll_timer_->property("tag").toInt();
  if (tag < 1 || tag > 6) return;
  const size_t row = static_cast<size_t>((tag - 1) / 2);
  const std::array<const QString*, 3> loaded = {&loaded_.Title, &loaded_.Date, &loaded_.Description};
  const QString current = edits_[row]->text();
  ShowOwnText(row, tag % 2 == 1 ? ScrollCaptionLeft(current) : ScrollCaptionRight(*loaded[row], current));
}

void ViewerCaptionPanel::StopScrolling() { scroll_timer_->stop(); }

void ViewerCaptionPanel::Layout() {
  ViewerLayoutInput in;
  in.client_width = width();
  in.client_height = height();
  in.edit_left = edits_[0]->x();
  in.scroll_button_width = scroll_buttons_[0]->width();
  const ViewerLayout layout = LayoutViewer(in);
  for (QLineEdit* edit : edits_) edit->resize(std::max(layout.edit_width, 0), edit->height());
  for (size_t i = 0; i < scroll_buttons_.size(); ++i) {
    scroll_buttons_[i]->move(i < 3 ? layout.scroll_left_column : layout.scroll_right_column,
                             scroll_buttons_[i]->y());
  }
}

void ViewerCaptionPanel::ApplyTheme(const WindowTheme& theme) {
  SetFill(theme.caption_fill);
  for (QLabel* label : labels_) SetViewerColour(label, QPalette::WindowText, theme.inverse_colour);
  // ApplyCaptionFont: the theme holds the caption font of the options.
  for (QLineEdit* edit : edits_) {
    edit->setFont(theme.caption_font);
    SetViewerColour(edit, QPalette::Text, theme.caption_text_colour);
  }
}

void ViewerCaptionPanel::ChooseDate() {
  const std::optional<QDate> date = dialogs_.ChooseDate(this, calendar_date_);
  if (!date) return;
  calendar_date_ = *date;
  edits_[1]->setText(QLocale(QLocale::Russian).toString(*date, QLocale::ShortFormat));
}

// The panel's background and its labels are no part of the picture or the window: a click there
// changes nothing.
void ViewerCaptionPanel::mousePressEvent(QMouseEvent* event) { event->accept(); }

void ViewerCaptionPanel::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }

void ViewerCaptionPanel::mouseDoubleClickEvent(QMouseEvent* event) { event->accept(); }

}  // namespace kadrion
