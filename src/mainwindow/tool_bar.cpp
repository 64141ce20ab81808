#include "mainwindow/tool_bar.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScopedValueRollback>
#include <QSpinBox>
#include <QToolButton>
#include <algorithm>
#include <string_view>

#include "assets/asset_path.h"
#include "mainwindow/grid_geometry.h"
#include "picture/scale_nearest.h"
#include "widgets/toolbar_more.h"
#include "widgets/window_theme.h"

namespace kadrion {
namespace {

constexpr int kButtonWidth = 39;
constexpr int kButtonHeight = 37;
// The search field takes the free space between the last album button and the web album button,
// with this gap on each side; narrower than kSearchMinWidth it is not shown.
constexpr int kSearchGap = 10;
constexpr int kSearchMinWidth = 60;
constexpr int kSearchMaxWidth = 260;

enum class Item { kButton, kAlbumButton, kColumnSpin, kRowSpin };

// The toolbar from left to right, in the order the controls are made (and tabbed through). A
// left of 0 is set by the window's layout, from the right edge.
struct ToolItem {
  Item kind;
  ToolCommand command;  // a button's; a spin edit has none and the field is not read
  const char* name;
  int left;
  int width;
  const char* hint;
  const char* icon;
};

constexpr ToolItem kToolItems[] = {
    {Item::kButton, ToolCommand::kAddAlbum, "SpeedButton1", 258, kButtonWidth, "Добавить новый альбом",
     "add_album.png"},
    {Item::kAlbumButton, ToolCommand::kRenameAlbum, "SpeedButton3", 298, kButtonWidth, "Переименовать альбом",
     "rename_album.png"},
    {Item::kAlbumButton, ToolCommand::kDeleteAlbum, "SpeedButton4", 338, kButtonWidth, "Удалить альбом",
     "delete_album.png"},
    {Item::kColumnSpin, ToolCommand::kSound, "SpinEdit1", 396, 44, "Столбцы", nullptr},
    {Item::kRowSpin, ToolCommand::kSound, "SpinEdit2", 444, 44, "Строки", nullptr},
    {Item::kButton, ToolCommand::kSound, "SpeedButton6", 512, kButtonWidth, "Вкл / выкл звук",
     "sound_on.png"},
    {Item::kAlbumButton, ToolCommand::kCoverMenu, "SpeedButton7", 554, kButtonWidth,
     "Выбрать обложку для альбома", "cover.png"},
    {Item::kAlbumButton, ToolCommand::kBackgroundMenu, "SpeedButton12", 596, kButtonWidth, "Выбрать фон",
     "background.png"},
    {Item::kAlbumButton, ToolCommand::kAlbumMusic, "SpeedButton19", 638, kButtonWidth,
     "Выбрать музыкальное сопровождение\r\nдля альбома", "music.png"},
    {Item::kAlbumButton, ToolCommand::kSlideShow, "SpeedButton9", 680, kButtonWidth, "Слайд шоу",
     "slide_show.png"},
    {Item::kAlbumButton, ToolCommand::kAddPictures, "SpeedButton10", 722, kButtonWidth,
     "Добавить картинки\r\nиз другой папки", "add_pictures.png"},
    {Item::kButton, ToolCommand::kWebAlbum, "WebAlbumButton", 0, kButtonWidth,
     "Сохранить альбомы как веб-страницу", "web_album.png"},
    {Item::kButton, ToolCommand::kExport, "SpeedButton11", 0, kExportButtonWidth, "Экспорт кадрионов",
     "export.png"},
    {Item::kButton, ToolCommand::kSettings, "SpeedButton8", 0, kButtonWidth, "Настройки", "settings.png"},
    {Item::kButton, ToolCommand::kAboutMenu, "SpeedButton5", 0, kButtonWidth, "О программе", "about.png"},
};

// Hints may carry a Windows line break; a tooltip breaks on '\n'.
QString HintText(const char* hint) {
  return QString::fromUtf8(hint).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

// A control's name is read as one line: a screen reader would read the break as part of it.
QString NameText(const char* hint) {
  return QString::fromUtf8(hint).replace(QStringLiteral("\r\n"), QStringLiteral(" "));
}

void SetColour(QWidget* widget, QPalette::ColorRole role, const QColor& colour) {
  QPalette palette = widget->palette();
  palette.setColor(role, colour);
  widget->setPalette(palette);
}

}  // namespace

// The album selector, which knows whether a choice comes from the keys or the wheel on it while its
// list is closed: the user walks it then, and it keeps the focus.
class WalkedSelector : public QComboBox {
 public:
  using QComboBox::QComboBox;
  bool Walked() const { return walked_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    const QScopedValueRollback walking(walked_, true);
    QComboBox::keyPressEvent(event);
  }
  void wheelEvent(QWheelEvent* event) override {
    const QScopedValueRollback walking(walked_, true);
    QComboBox::wheelEvent(event);
  }

 private:
  bool walked_ = false;
};

ToolBar::ToolBar(QWidget* parent) : TexturedPanel(parent) {
  setObjectName(QStringLiteral("ToolBar1"));
  setAccessibleName(QStringLiteral("Панель инструментов"));

  album_plate_ = new GradientLabel(QStringLiteral("Альбом: "), this);
  album_plate_->setObjectName(QStringLiteral("LMDLabelFill1"));
  album_plate_->setGeometry(16, 9, 77, 23);

  album_selector_ = new WalkedSelector(this);
  album_selector_->setObjectName(QStringLiteral("ComboBoxEx2"));
  album_selector_->setAccessibleName(QStringLiteral("Альбом"));
  album_selector_->setGeometry(97, 9, 147, 23);
  album_selector_->setIconSize(QSize(16, 16));
  album_selector_->setMaxVisibleItems(8);
  WatchInputControl(album_selector_);

  for (const ToolItem& item : kToolItems) {
    const QString name = QString::fromLatin1(item.name);
    if (item.kind == Item::kColumnSpin || item.kind == Item::kRowSpin) {
      auto* spin = new QSpinBox(this);
      spin->setObjectName(name);
      spin->setRange(0, item.kind == Item::kColumnSpin ? 20 : 10);
      spin->setGeometry(item.left, 9, item.width, 23);
      spin->setToolTip(HintText(item.hint));
      spin->setAccessibleName(NameText(item.hint));
      WatchInputControl(spin);
      row_.push_back(spin);
      (item.kind == Item::kColumnSpin ? column_spin_ : row_spin_) = spin;
      continue;
    }
    auto* button = new QToolButton(this);
    button->setObjectName(name);
    button->setAutoRaise(true);
    button->setGeometry(item.left, kButtonTop, item.width, kButtonHeight);
    button->setToolTip(HintText(item.hint));
    button->setAccessibleName(NameText(item.hint));
    button->setAccessibleDescription(HintText(item.hint));
    button->setFocusPolicy(Qt::TabFocus);
    button->setIcon(QIcon(AssetPath(item.icon)));
    button->setIconSize(QSize(item.width == kButtonWidth ? 32 : 48, 32));
    button->setEnabled(item.kind != Item::kAlbumButton);
    buttons_.push_back(button);
    row_.push_back(button);
    if (item.left == 0) ++right_hand_;
    connect(button, &QToolButton::clicked, this,
            [this, command = item.command] { emit CommandChosen(command); });
    if (item.kind == Item::kAlbumButton) album_buttons_.push_back(button);
    if (name == QLatin1String("SpeedButton6")) {
      sound_button_ = button;
      sound_button_->setIconSize(QSize(22, 22));
      sound_button_->setProperty("own_style", QStringLiteral("QToolButton { padding-bottom: 12px; }"));
      sound_button_->setStyleSheet(sound_button_->property("own_style").toString());
      sound_label_ = new QLabel(QStringLiteral("вкл"), this);
      sound_label_->setObjectName(QStringLiteral("Label1"));
      QFont bold = sound_label_->font();
      bold.setBold(true);
      sound_label_->setFont(bold);
      sound_label_->setAttribute(Qt::WA_TransparentForMouseEvents);
      sound_label_->adjustSize();
      sound_label_->move(item.left, 24);
    }
  }

  search_edit_ = new QLineEdit(this);
  search_edit_->setObjectName(QStringLiteral("SearchEdit"));
  search_edit_->setAccessibleName(QStringLiteral("Поиск по подписям"));
  search_edit_->setPlaceholderText(QStringLiteral("Поиск"));
  search_edit_->setToolTip(QStringLiteral("Поиск по подписям"));
  search_edit_->setClearButtonEnabled(true);
  search_edit_->setGeometry(0, 9, kSearchMinWidth, 23);
  connect(search_edit_, &QLineEdit::returnPressed, this, [this] { emit SearchWanted(search_edit_->text()); });
  WatchInputControl(search_edit_);

  more_ = new ToolbarMore(this);
  more_->move(0, kButtonTop);
}

void ToolBar::WatchInputControl(QWidget* control) {
  // The wheel gives no focus: it scrolls the sheet unless the control already has the focus.
  control->setFocusPolicy(Qt::StrongFocus);
  control->installEventFilter(this);
}

bool ToolBar::eventFilter(QObject* watched, QEvent* event) {
  if (watched == search_edit_ && event->type() == QEvent::KeyRelease &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
    // Escape here leaves the results; it does not close the window.
    emit SearchLeft();
    return true;
  }
  if (watched == album_selector_ || watched == column_spin_ || watched == row_spin_) {
    if (event->type() == QEvent::Wheel && !static_cast<QWidget*>(watched)->hasFocus()) {
      // Not the control's: the wheel goes on up to the window, which scrolls the sheet.
      event->ignore();
      return true;
    }
    // The spin edits keep Escape to themselves; here it closes the window as everywhere.
    if (event->type() == QEvent::KeyRelease && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
      emit EscapeReleased();
      return true;
    }
  }
  return TexturedPanel::eventFilter(watched, event);
}

QComboBox* ToolBar::AlbumSelector() const { return album_selector_; }

bool ToolBar::AlbumSelectorWalked() const { return album_selector_->Walked(); }

QToolButton* ToolBar::Button(const char* name) const {
  return findChild<QToolButton*>(QString::fromLatin1(name));
}

QToolButton* ToolBar::Button(ToolCommand command) const {
  for (const ToolItem& item : kToolItems) {
    if (item.command == command && (item.kind == Item::kButton || item.kind == Item::kAlbumButton))
      return Button(item.name);
  }
  return nullptr;
}

std::vector<QWidget*> ToolBar::TabOrder() const {
  std::vector<QWidget*> order = row_;
  order.push_back(more_);
  return order;
}

const QToolButton* ToolBar::MenuAnchor(ToolCommand command) const {
  const QToolButton* button = Button(command);
  return button->isHidden() ? more_ : button;
}

void ToolBar::ListAlbums(const std::vector<AlbumListItem>& albums) {
  album_selector_->clear();
  const QIcon no_cover(AssetPath("kadrion_16.png"));
  for (const AlbumListItem& album : albums)
    album_selector_->addItem(no_cover, QString::fromStdString(album.AlbumName));
  album_selector_->setCurrentIndex(-1);
}

void ToolBar::SetAlbumCover(int index, const QImage& cover) {
  QImage icon;
  if (cover.isNull() || !ScaleBitmapNearest(icon, cover, 15, 15)) {
    album_selector_->setItemIcon(index, QIcon(AssetPath("kadrion_16.png")));
    return;
  }
  album_selector_->setItemIcon(index, QIcon(QPixmap::fromImage(icon)));
}

void ToolBar::EnableAlbumCommands(bool enabled) {
  for (QToolButton* button : album_buttons_) button->setEnabled(enabled);
}

void ToolBar::ShowResults(int count) {
  const QString text = QStringLiteral("Найдено: %1").arg(count);
  album_selector_->setPlaceholderText(text);
  album_selector_->setAccessibleDescription(text);
  album_selector_->setCurrentIndex(-1);
  for (QToolButton* button : album_buttons_) button->setEnabled(false);
  Button(ToolCommand::kSlideShow)->setEnabled(count > 0);
}

void ToolBar::EndResults() {
  // Without a placeholder the selector would show its first album: it shows what it showed.
  const int index = album_selector_->currentIndex();
  album_selector_->setPlaceholderText({});
  album_selector_->setCurrentIndex(index);
  album_selector_->setAccessibleDescription({});
}

void ToolBar::Place(const WindowLayout& layout) {
  const auto [free_left, free_right] =
      PlaceToolbar(row_, right_hand_, layout.toolbar.width, kSearchGap, *more_);
  sound_label_->setVisible(sound_button_->isVisibleTo(this));
  sound_label_->move(layout.sound_label_left, sound_label_->y());
  // At the right end of the free space, next to the group on the right it searches beside.
  const int search_width = std::min(free_right - free_left, kSearchMaxWidth);
  search_edit_->setVisible(search_width >= kSearchMinWidth);
  search_edit_->setGeometry(free_right - std::max(search_width, kSearchMinWidth), 9,
                            std::max(search_width, kSearchMinWidth), 23);
}

void ToolBar::ApplyTheme(const WindowTheme& theme) {
  SetFill(theme.toolbar_fill);
  for (QWidget* field : std::initializer_list<QWidget*>{column_spin_, row_spin_, search_edit_})
    SetColour(field, QPalette::Base, theme.field_colour);
  SetColour(sound_label_, QPalette::WindowText, theme.inverse_colour);
  // The button the keyboard is on wears a frame in the toolbar's text colour.
  const QString focus_frame =
      QStringLiteral("QToolButton:focus { border: 2px solid %1; border-radius: 3px; }")
          .arg(theme.inverse_colour.name());
  for (QToolButton* button : buttons_)
    button->setStyleSheet(focus_frame + button->property("own_style").toString());
  more_->setStyleSheet(focus_frame);
  album_plate_->SetColours(theme.inverse_colour, theme.shade_colour);
}

void ToolBar::ShowSoundOn(bool on) {
  sound_label_->setText(on ? QStringLiteral("вкл") : QStringLiteral("выкл"));
  sound_button_->setIcon(QIcon(AssetPath(on ? "sound_on.png" : "sound_off.png")));
  sound_label_->adjustSize();
  sound_label_->move(sound_button_->x() + (sound_button_->width() - sound_label_->width()) / 2,
                     sound_label_->y());
}

}  // namespace kadrion
