/*
 * Builds the three caption edits with their bold labels, the calendar button and six scroll arrows
 * that share one timer. Scrolling moves characters between hidden_ and what an edit shows, and
 * Texts() joins them again. Program-set text goes through ShowOwnText, which raises
 * showing_own_text_ around setText so the validator and the textChanged handler can tell it from
 * the user's typing. Place and ApplyLook later set widths, arrow columns, fonts and colours.
 */
#include "widgets/caption_fields.h"

#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QTimer>
#include <QToolButton>

#include "assets/asset_path.h"
#include "platform/user_dialogs.h"
#include "widgets/caption_scroll.h"
#include "widgets/caption_validator.h"

namespace kadrion {

CaptionFields::CaptionFields(const CaptionFieldsLayout& layout, UserDialogs& dialogs, QWidget* parent)
    : QWidget(parent), dialogs_(dialogs) {
  setObjectName(QStringLiteral("CaptionFields"));
  setAccessibleName(QStringLiteral("Подписи"));
  const std::array<const char*, 3> label_names = {"Label4", "Label5", "Label6"};
  const std::array<QString, 3> label_texts = {QStringLiteral("Заголовок"), QStringLiteral("Дата"),
                                              QStringLiteral("Описание")};
  for (size_t i = 0; i < 3; ++i) {
    auto* label = new QLabel(label_texts[i], this);
    label->setObjectName(QString::fromLatin1(label_names[i]));
    label->setAccessibleName(label_texts[i]);
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    label->setGeometry(8, layout.label_tops[i], layout.edit_left - 12, 18);
    labels_[i] = label;
    auto* edit = new QLineEdit(this);
    edit->setObjectName(QStringLiteral("Edit%1").arg(i + 1));
    edit->setAccessibleName(label_texts[i]);
    edit->setGeometry(layout.edit_left, layout.edit_tops[i], 100, layout.edit_height);
    // The limit holds for the whole text as stored, the part scrolled out of view included.
    auto stored = [this, i](const QString& text) {
      // The validator sees only the visible text, so the hidden prefix is put back first; for the
      // description, when a callback was set, the joined text is turned into its stored form
      // before the limit is checked.
      const QString whole = hidden_[i] + text;
      return i == 2 && stored_description_ ? stored_description_(whole) : whole;
    };
    edit->setValidator(new CaptionValidator(std::move(stored), showing_own_text_, edit));
    label->setBuddy(edit);
    edits_[i] = edit;
    // textChanged also fires for text the program sets, so the flag keeps ShowTexts and scroll
    // ticks from reporting an edit.
    connect(edit, &QLineEdit::textChanged, this, [this] {
      if (!showing_own_text_) emit Edited();
    });
    connect(edit, &QLineEdit::inputRejected, this, [this] {
      emit TextRefused(QStringLiteral("Подпись не может быть длиннее %1 знаков: изменение не принято.")
                           .arg(kCaptionLimit));
    });
  }
  // Tab order: description, title, date.
  setTabOrder(edits_[2], edits_[0]);
  setTabOrder(edits_[0], edits_[1]);

  date_button_ = new QToolButton(this);
  date_button_->setObjectName(QString::fromLatin1(layout.date_button_name));
  date_button_->setAccessibleName(QStringLiteral("Календарь"));
  date_button_->setToolTip(QStringLiteral("Календарь"));
  date_button_->setAutoRaise(true);
  date_button_->setIcon(QIcon(AssetPath("date.png")));
  date_button_->setGeometry(layout.date_button);
  date_button_->setFocusPolicy(Qt::TabFocus);
  connect(date_button_, &QToolButton::clicked, this, &CaptionFields::ChooseDate);

  scroll_timer_ = new QTimer(this);
  scroll_timer_->setObjectName(QString::fromLatin1(layout.timer_name));
  // While an arrow is held, each 50 ms tick moves the text one step.
  scroll_timer_->setInterval(50);
  connect(scroll_timer_, &QTimer::timeout, this, &CaptionFields::ScrollTick);
  const std::array<const char*, 2> arrows = {"scroll_left.png", "scroll_right.png"};
  for (int i = 0; i < 6; ++i) {
    // SpeedButton13 ... 15 hide text (tags 1, 3, 5), SpeedButton16 ... 18 bring it back (2, 4, 6).
    const auto row = static_cast<size_t>(i % 3);
    const auto column = static_cast<size_t>(i / 3);
    auto* button = new QToolButton(this);
    button->setObjectName(QStringLiteral("SpeedButton%1").arg(13 + i));
    const QString hint =
        column == 0 ? QStringLiteral("Прокрутить текст влево") : QStringLiteral("Прокрутить текст вправо");
    button->setAccessibleName(hint);
    button->setToolTip(hint);
    button->setAutoRaise(true);
    // NoFocus keeps the edit focused while its arrow is pressed.
    button->setFocusPolicy(Qt::NoFocus);
    button->setIcon(QIcon(AssetPath(arrows[column])));
    if (!layout.scroll_icon_size.isEmpty()) button->setIconSize(layout.scroll_icon_size);
    // The tag is row * 2 + column + 1, so i = 4 (row 1, column 1) gives tag 4, the date's right
    // arrow.
    button->setProperty("tag", static_cast<int>(row * 2 + column + 1));
    // Only the row's height is set here; Place gives the x position.
    button->setGeometry(0, layout.edit_tops[row], layout.scroll_button_width, 22);
    scroll_buttons_[static_cast<size_t>(i)] = button;
    connect(button, &QToolButton::pressed, this, [this, button] {
      // One timer serves all six arrows: it carries the pressed button's tag, and releasing the
      // button stops it.
      scroll_timer_->setProperty("tag", button->property("tag"));
      scroll_timer_->start();
    });
    connect(button, &QToolButton::released, scroll_timer_, &QTimer::stop);
  }
}

std::vector<QWidget*> CaptionFields::TabOrder() const {
  return {edits_[2], edits_[0], date_button_, edits_[1]};
}

void CaptionFields::SetStoredDescription(std::function<QString(const QString&)> stored) {
  stored_description_ = std::move(stored);
}

void CaptionFields::ShowOwnText(size_t edit, const QString& text) {
  // The flag is raised only for the duration of setText.
  showing_own_text_ = true;
  edits_[edit]->setText(text);
  showing_own_text_ = false;
}

void CaptionFields::ShowTexts(const CaptionTexts& texts) {
  const std::array<const QString*, 3> shown = {&texts.Title, &texts.Date, &texts.Description};
  for (size_t i = 0; i < 3; ++i) {
    // New texts start unscrolled, so any earlier hidden part is dropped.
    hidden_[i].clear();
    ShowOwnText(i, *shown[i]);
  }
}

CaptionTexts CaptionFields::Texts() const {
  return {hidden_[0] + edits_[0]->text(), hidden_[1] + edits_[1]->text(), hidden_[2] + edits_[2]->text()};
}

void CaptionFields::ScrollTick() {
  const int tag = scroll_timer_->property("tag").toInt();
  // A missing tag reads as 0 and is ignored.
  if (tag < 1 || tag > 6) return;
  // Tags 1–2 map to edit 0, 3–4 to edit 1, and 5–6 to edit 2.
  const auto index = static_cast<size_t>((tag - 1) / 2);
  const QString current = edits_[index]->text();
  const QString whole = hidden_[index] + current;
  const QString shown = tag % 2 == 1 ? ScrollCaptionLeft(current) : ScrollCaptionRight(whole, current);
  // shown is always a suffix of whole, so the rest becomes hidden. For example, whole "abcdef"
  // showing "ef": a right tick shows "cdef" and hides "ab".
  hidden_[index] = whole.left(whole.size() - shown.size());
  ShowOwnText(index, shown);
}

void CaptionFields::ChooseDate() {
  // The calendar opens on the last date chosen; an empty result means no date was picked, and
  // nothing changes.
  const std::optional<QDate> date = dialogs_.ChooseDate(this, calendar_date_);
  if (!date) return;
  calendar_date_ = *date;
  // A date replaces the whole text, so the hidden part goes first; setText runs without the flag,
  // so Edited is emitted.
  hidden_[1].clear();
  edits_[1]->setText(QLocale(QLocale::Russian).toString(*date, QLocale::ShortFormat));
}

void CaptionFields::Place(int edit_width, int arrows_left, int second_arrows_left) {
  // A negative width is clamped to 0.
  for (QLineEdit* edit : edits_) edit->resize(std::max(edit_width, 0), edit->height());
  for (size_t i = 0; i < scroll_buttons_.size(); ++i) {
    QToolButton* button = scroll_buttons_[i];
    // The first three buttons are the left arrows.
    button->move(i < 3 ? arrows_left : second_arrows_left, button->y());
  }
}

void CaptionFields::ApplyLook(const QFont& edit_font, const QColor& edit_text, const QColor& label_text) {
  for (QLineEdit* edit : edits_) {
    edit->setFont(edit_font);
    QPalette palette = edit->palette();
    palette.setColor(QPalette::Text, edit_text);
    edit->setPalette(palette);
  }
  for (QLabel* label : labels_) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, label_text);
    label->setPalette(palette);
  }
}

}  // namespace kadrion
