#include "mainwindow/caption_panel.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QTimer>
#include <QToolButton>
#include <QValidator>
#include <functional>

#include "assets/asset_path.h"
#include "mainwindow/grid_geometry.h"
#include "platform/user_dialogs.h"
#include "session/options_in_effect.h"
#include "session/program_files.h"
#include "store/cp1251.h"
#include "store/store_reader.h"
#include "store/store_rewrite.h"
#include "store/text255.h"
#include "widgets/caption_scroll.h"
#include "widgets/caption_validator.h"
#include "widgets/error_boundary.h"
#include "widgets/window_theme.h"

namespace kadrion {
namespace {

constexpr std::array<int, 3> kTops = {3, 27, 51};

}  // namespace

CaptionPanel::CaptionPanel(PendingCaptions& pending, const ProgramFiles& files,
                           const OptionsInEffect& options, UserDialogs& dialogs, ErrorBoundary& boundary,
                           QWidget* parent)
    : TexturedPanel(parent),
      pending_(pending),
      files_(files),
      options_(options),
      dialogs_(dialogs),
      boundary_(boundary) {
  setObjectName(QStringLiteral("Panel3"));
  setAccessibleName(QStringLiteral("Подписи картинки"));
  const std::array<const char*, 3> label_names = {"Label4", "Label5", "Label6"};
  const std::array<QString, 3> label_texts = {QStringLiteral("Заголовок"), QStringLiteral("Дата"),
                                              QStringLiteral("Описание")};
  const std::array<const char*, 3> edit_names = {"Edit1", "Edit2", "Edit3"};
  for (size_t i = 0; i < 3; ++i) {
    auto* label = new QLabel(label_texts[i], this);
    label->setObjectName(QString::fromLatin1(label_names[i]));
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    label->setGeometry(8, kTops[i] + 2, 76, 18);
    labels_[i] = label;
    auto* edit = new QLineEdit(this);
    edit->setObjectName(QString::fromLatin1(edit_names[i]));
    edit->setAccessibleName(label_texts[i]);
    edit->setGeometry(kEditLeft, kTops[i], 100, 22);
    auto stored = i == 2 ? std::function<QString(const QString&)>(
                               [this](const QString& text) { return pending_.StoredDescription(text); })
                         : [](const QString& text) { return text; };
    edit->setValidator(new CaptionValidator(std::move(stored), showing_own_text_, edit));
    label->setBuddy(edit);
    edits_[i] = edit;
    connect(edit, &QLineEdit::textChanged, this, [this] { pending_.SetCaptionsDirty(true); });
    connect(edit, &QLineEdit::inputRejected, this, [this] {
      emit TextRefused(QStringLiteral("Подпись не может быть длиннее %1 знаков: изменение не принято.")
                           .arg(kCaptionLimit));
    });
    edit->installEventFilter(this);
  }
  // Tab order: description, title, date.
  setTabOrder(edits_[2], edits_[0]);
  setTabOrder(edits_[0], edits_[1]);

  calendar_button_ = new QToolButton(this);
  calendar_button_->setObjectName(QStringLiteral("SpeedButton2"));
  calendar_button_->setAccessibleName(QStringLiteral("Календарь"));
  calendar_button_->setAutoRaise(true);
  calendar_button_->setIcon(QIcon(AssetPath("date.png")));
  calendar_button_->setGeometry(kEditLeft - 24, 27, 22, 22);
  connect(calendar_button_, &QToolButton::clicked, this, &CaptionPanel::ChooseDate);

  scroll_timer_ = new QTimer(this);
  scroll_timer_->setObjectName(QStringLiteral("Timer1"));
  scroll_timer_->setInterval(50);
  connect(scroll_timer_, &QTimer::timeout, this, &CaptionPanel::ScrollTick);
  const std::array<const char*, 2> arrows = {"scroll_left.png", "scroll_right.png"};
  for (int i = 0; i < 6; ++i) {
    auto* button = new QToolButton(this);
    button->setObjectName(QStringLiteral("SpeedButton%1").arg(13 + i));
    button->setAccessibleName(i < 3 ? QStringLiteral("Прокрутить текст влево")
                                    : QStringLiteral("Прокрутить текст вправо"));
    button->setAutoRaise(true);
    button->setIcon(QIcon(AssetPath(arrows[static_cast<size_t>(i / 3)])));
    button->setProperty("tag", i % 3 * 2 + i / 3 + 1);
    button->setGeometry(0, kTops[static_cast<size_t>(i % 3)], kScrollButtonWidth, 22);
    scroll_buttons_[static_cast<size_t>(i)] = button;
    connect(button, &QToolButton::pressed, this, [this, button] {
      scroll_timer_->setProperty("tag", button->property("tag"));
      scroll_timer_->start();
    });
    connect(button, &QToolButton::released, scroll_timer_, &QTimer::stop);
  }
  hide();
}

void CaptionPanel::ShowLoadedTexts() {
  const CaptionTexts& shown = pending_.Shown();
  ShowOwnText(0, shown.Title);
  ShowOwnText(1, shown.Date);
  ShowOwnText(2, shown.Description);
  pending_.SetCaptionsDirty(false);
}

QString CaptionPanel::LoadPicture(int key, int number, const QString& path) {
  std::optional<Picture> picture;
  boundary_.Run(this, [&] {
    picture = FindPicture(files_.Database().toStdString(), key, number, files_.StoredPaths());
  });
  const Picture texts = picture.value_or(Picture{});
  pending_.Load(key, number, path,
                {QString::fromStdString(texts.Title), QString::fromStdString(texts.Date),
                 QString::fromStdString(texts.Description)},
                options_.FileNameDesc);
  ShowLoadedTexts();
  return QString::fromStdString(texts.SoundFile);
}

void CaptionPanel::Forget() {
  pending_.Forget();
  ShowLoadedTexts();
}

CaptionsOutcome CaptionPanel::StorePending() {
  if (!pending_.CaptionsDirty()) return CaptionsOutcome::kStored;
  if (options_.AskBeforeSave && !dialogs_.Question(this, QStringLiteral("Сохранить изменения?")))
    return CaptionsOutcome::kDeclined;
  CaptionsOutcome outcome = CaptionsOutcome::kRefused;
  boundary_.Run(this, [&] {
    try {
      if (pending_.Store(files_, EditedTexts()) == PendingCaptions::StoreOutcome::kWriteFailed) {
        dialogs_.Information(this, QString::fromUtf8(kCaptionsWriteErrorText));
        return;
      }
      outcome = CaptionsOutcome::kStored;
    } catch (const TextError& error) {
      dialogs_.Information(this,
                           QStringLiteral("Подпись не сохранена: в тексте «%1» есть знаки, которые нельзя "
                                          "сохранить: %2")
                               .arg(QString::fromStdString(error.text()),
                                    QString::fromStdString(UnrepresentableCharacters(error.text()))));
    }
  });
  return outcome;
}

bool CaptionPanel::ResolvePending() {
  if (StorePending() != CaptionsOutcome::kRefused) return true;
  if (!dialogs_.Question(this, QStringLiteral("Подписи не сохранены. Отказаться от изменений?")))
    return false;
  Forget();
  return true;
}

void CaptionPanel::ShowOwnText(size_t edit, const QString& text) {
  // The stored texts are shown as they are, whatever they hold.
  showing_own_text_ = true;
  edits_[edit]->setText(text);
  showing_own_text_ = false;
}

CaptionTexts CaptionPanel::EditedTexts() const {
  return {edits_[0]->text(), edits_[1]->text(), edits_[2]->text()};
}

void CaptionPanel::ScrollTick() {
  const int tag = scroll_timer_->property("tag").toInt();
  if (tag < 1 || tag > 6) return;
  const size_t index = static_cast<size_t>((tag - 1) / 2);
  const CaptionTexts& shown = pending_.Shown();
  const std::array<const QString*, 3> loaded = {&shown.Title, &shown.Date, &shown.Description};
  QLineEdit* target = edits_[index];
  ShowOwnText(index, tag % 2 == 1 ? ScrollCaptionLeft(target->text())
                                  : ScrollCaptionRight(*loaded[index], target->text()));
  // The shortened text is only for reading: it is never stored.
  pending_.SetCaptionsDirty(false);
}

void CaptionPanel::ChooseDate() {
  const std::optional<QDate> date = dialogs_.ChooseDate(this, calendar_date_);
  if (!date) return;
  calendar_date_ = *date;
  edits_[1]->setText(QLocale(QLocale::Russian).toString(*date, QLocale::ShortFormat));
}

void CaptionPanel::Place(const WindowLayout& layout) {
  for (QLineEdit* edit : edits_) edit->resize(std::max(layout.edit_width, 0), edit->height());
  for (size_t i = 0; i < scroll_buttons_.size(); ++i) {
    QToolButton* button = scroll_buttons_[i];
    button->move(i < 3 ? layout.scroll_buttons_left : layout.scroll_buttons_second_left, button->y());
  }
}

void CaptionPanel::ApplyTheme(const WindowTheme& theme) {
  SetFill(theme.caption_fill);
  for (QLineEdit* edit : edits_) {
    edit->setFont(theme.caption_font);
    QPalette palette = edit->palette();
    palette.setColor(QPalette::Text, theme.caption_text_colour);
    edit->setPalette(palette);
  }
  for (QLabel* label : labels_) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, theme.inverse_colour);
    label->setPalette(palette);
  }
}

bool CaptionPanel::eventFilter(QObject* watched, QEvent* event) {
  if (watched == edits_[0] && event->type() == QEvent::MouseButtonRelease) emit TitleClicked();
  if (event->type() == QEvent::KeyRelease &&
      std::find(edits_.begin(), edits_.end(), watched) != edits_.end()) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Escape) {
      emit EscapeReleased();
    } else if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      emit EnterReleased();
    }
    return true;
  }
  return TexturedPanel::eventFilter(watched, event);
}

}  // namespace kadrion
