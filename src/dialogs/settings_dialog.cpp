/*
 * Builds the settings dialog at fixed positions. It has two tool buttons for the caption font and
 * the default cover, ten option check boxes plus one for all formats, five TrackSliders in three
 * frames, and Apply and Cancel buttons. The constructor fills the widgets through Load before it
 * connects the slider signals. PreviewTone then derives the tone from the first three sliders and
 * repaints the sliders, the background and every label with it. ChooseFont and ChooseCover keep a
 * pick in members only once Storable passes, and Choices gathers everything for the caller.
 */
#include "dialogs/settings_dialog.h"

#include <QCheckBox>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QToolButton>
#include <algorithm>

#include "assets/asset_path.h"
#include "options/colour.h"
#include "options/option_keys.h"
#include "options/options_file.h"
#include "platform/user_dialogs.h"
#include "widgets/colour_scheme.h"
#include "widgets/window_theme.h"

namespace kadrion {
namespace {

// The frames start at x 292 and are 221 wide, so they end at 513, 10 px inside the dialog's 523.
constexpr int kFrameLeft = 292;
constexpr int kFrameWidth = 221;
// 221 - 12 = 209: each slider sits 5 px in from its frame's left edge and leaves 7 px on the
// right.
constexpr int kSliderWidth = kFrameWidth - 12;
// Given to the Base role of all eleven check boxes through ToQColor.
constexpr uint32_t kBoxColour = 16776176;  // the check boxes' face

// The check boxes from top to bottom: box number, label number, text, option.
struct BoxItem {
  // 1-based: names the CheckBox and picks slot box - 1 in boxes_.
  int box;
  // Names the Label and indexes labels_ directly, so it must be below 20.
  int label;
  const char* text;
  // Load reads through it, and Choices finds a box by comparing this address.
  const BoolOption* option;
};
// Each row goes 20 px below the one before, starting at 96, so the order here sets positions and
// not box numbers: CheckBox5 is the seventh row, at top 96 + 6 * 20 = 216.
const BoxItem kBoxes[] = {
    {1, 2, "Слайд-шоу по кругу", &kSlideRound},
    {2, 3, "Отображать номера", &kShowNum},
    {3, 4, "Отображать имена файлов", &kShowFile},
    {4, 5, "Не спрашивать - сохранять изменения?", &kAskSave},
    {6, 10, "Открывать альбом при создании", &kStartOpen},
    {7, 11, "Свернуть в трей", &kTray},
    {5, 6, "Прозрачные панельки фоток", &kTransparentPanel},
    {8, 14, "Звук по кругу", &kSongRound},
    {9, 17, "Звук только в режиме просмотра", &kSoundOnly},
    {10, 18, "Вписывать имя файла в описание", &kFileNameDesc},
};

// Gives "#rrggbb" with alpha dropped, a form the style sheet accepts.
QString ColourName(const QColor& colour) { return colour.name(QColor::HexRgb); }

}  // namespace

TrackSlider::TrackSlider(int minimum, int maximum, QWidget* parent) : QSlider(Qt::Horizontal, parent) {
  setRange(minimum, maximum);
  // A starting groove colour only; PreviewTone replaces it once the stored tone is loaded.
  SetTrackColour(ToQColor(kTintBase));
}

void TrackSlider::SetTrackColour(const QColor& colour) {
  // Kept so TrackColour can return the colour without reading the style sheet back.
  track_colour_ = colour;
  // A plain groove in the colour, with a grey thumb that shows on any colour.
  setStyleSheet(QStringLiteral("QSlider::groove:horizontal { height: 6px; background: %1;"
                               " border: 1px solid #505050; border-radius: 3px; }"
                               "QSlider::handle:horizontal { width: 10px; margin: -6px 0;"
                               " background: #e8e8e8; border: 1px solid #404040; border-radius: 3px; }")
                    .arg(ColourName(colour)));
}

SettingsDialog::SettingsDialog(const OptionsFile& options, UserDialogs& dialogs, QWidget* parent)
    : ThemedDialog(QImage(AssetPath("dialog.png")), parent), dialogs_(dialogs) {
  setObjectName(QStringLiteral("TForm8"));
  setWindowTitle(QStringLiteral("Настройки"));
  setAccessibleName(windowTitle());
  setFixedSize(523, 361);
  setWindowFlag(Qt::WindowMinMaxButtonsHint, false);
  // Copies the untinted background before any SetTexture, so every preview tints the original and
  // never an already tinted copy.
  fill_master_ = Texture();
  // Twenty null slots, so Label numbers 1 to 19 index directly; slot 0 and the unused numbers stay
  // null, and PreviewTone skips them.
  labels_.assign(20, nullptr);

  const auto make_label = [this](QWidget* parent_widget, int number, const QString& text, int left, int top) {
    auto* label = new QLabel(text, parent_widget);
    label->setObjectName(QStringLiteral("Label%1").arg(number));
    label->move(left, top);
    // The label is only moved, never given a geometry, so it takes the size of its text.
    label->adjustSize();
    // Not bounds-checked: a number of 20 or more would write past the vector.
    labels_[static_cast<size_t>(number)] = label;
    return label;
  };

  // The font and default-cover buttons, top left.
  const auto make_button = [this](const char* name, const char* icon, const QString& hint, int top) {
    auto* button = new QToolButton(this);
    button->setObjectName(QString::fromLatin1(name));
    button->setAutoRaise(true);
    button->setIcon(QIcon(AssetPath(icon)));
    button->setIconSize(QSize(24, 24));
    button->setGeometry(12, top, 32, 32);
    button->setToolTip(hint);
    button->setAccessibleName(hint);
    return button;
  };
  QToolButton* font_button = make_button("SpeedButton1", "font.png", QStringLiteral("Шрифт подписей"), 10);
  make_label(this, 1, QStringLiteral("Шрифт подписей"), 50, 18);
  QToolButton* cover_button = make_button("SpeedButton2", "choose_cover.png",
                                          QStringLiteral("Выбрать обложку для альбомов по умолчанию"), 48);
  make_label(this, 16, QStringLiteral("Выбрать обложку для\nальбомов по умолчанию"), 50, 49);
  connect(font_button, &QToolButton::clicked, this, &SettingsDialog::ChooseFont);
  connect(cover_button, &QToolButton::clicked, this, &SettingsDialog::ChooseCover);

  // The check boxes: bare boxes with their texts as labels beside them; a click on a label
  // toggles its box.
  int top = 96;
  for (const BoxItem& item : kBoxes) {
    auto* box = new QCheckBox(this);
    box->setObjectName(QStringLiteral("CheckBox%1").arg(item.box));
    box->setAccessibleName(QString::fromUtf8(item.text));
    box->setGeometry(16, top, 16, 16);
    SetColour(box, QPalette::Base, ToQColor(kBoxColour));
    QLabel* label = make_label(this, item.label, QString::fromUtf8(item.text), 36, top);
    // The dialog sees the label's mouse events in eventFilter, which makes a click on the text act
    // like a click on the box.
    label->installEventFilter(this);
    // Lets eventFilter find the box from the label alone; the all-formats label has no such
    // property and is matched by its slot.
    label->setProperty("box", item.box);
    // Stored by box number, not by row, so Box(n) gives CheckBoxn wherever it sits.
    boxes_[static_cast<size_t>(item.box - 1)] = box;
    // Ten rows from 96 leave top at 296 for the all-formats box.
    top += 20;
  }
  // Below the ten, across the dialog's width (its text is long).
  all_formats_ = new QCheckBox(this);
  all_formats_->setObjectName(QStringLiteral("AllFormatsCheck"));
  all_formats_->setAccessibleName(QStringLiteral("Снимки всех форматов (HEIC, AVIF, WebP, PNG, TIFF, JPEG)"));
  all_formats_->setGeometry(16, top, 16, 16);
  SetColour(all_formats_, QPalette::Base, ToQColor(kBoxColour));
  QLabel* all_formats_label = make_label(this, 19, all_formats_->accessibleName(), 36, top);
  all_formats_label->installEventFilter(this);

  // The colour group: hue with its strip, contrast and brightness.
  const auto make_frame = [this](int frame_top, int height) {
    auto* frame = new QFrame(this);
    frame->setFrameStyle(QFrame::Box | QFrame::Sunken);
    frame->setGeometry(kFrameLeft, frame_top, kFrameWidth, height);
    return frame;
  };
  const auto make_slider = [this](QWidget* frame, int number, int minimum, int maximum, int slider_top,
                                  const QString& name) {
    auto* slider = new TrackSlider(minimum, maximum, frame);
    slider->setObjectName(QStringLiteral("LMDTrackBar%1").arg(number));
    slider->setAccessibleName(name);
    slider->setGeometry(5, slider_top, kSliderWidth, 20);
    // Slot number - 1, so Slider(n) and sliders_[n - 1] name LMDTrackBarn.
    sliders_[static_cast<size_t>(number - 1)] = slider;
    return slider;
  };
  QFrame* colour_frame = make_frame(10, 168);
  QLabel* colour_heading = make_label(colour_frame, 12, QStringLiteral("Цвет"), 8, 4);
  QFont heading_font = colour_heading->font();
  heading_font.setBold(true);
  colour_heading->setFont(heading_font);
  // Sized again, because the bold font widens the text that make_label measured.
  colour_heading->adjustSize();
  make_label(colour_frame, 7, QStringLiteral("Оттенок"), 8, 22);
  make_slider(colour_frame, 1, 0, kHueMax, 38, QStringLiteral("Оттенок"));
  auto* strip = new QLabel(colour_frame);
  strip->setObjectName(QStringLiteral("Image1"));
  strip->setAccessibleName(QStringLiteral("Полоса оттенков"));
  strip->setGeometry(5, 60, 210, 8);
  strip->setScaledContents(true);
  make_label(colour_frame, 8, QStringLiteral("Контраст"), 8, 76);
  make_slider(colour_frame, 2, 0, kContrastMax, 92, QStringLiteral("Контраст"));
  make_label(colour_frame, 9, QStringLiteral("Яркость"), 8, 118);
  make_slider(colour_frame, 3, 0, kBrightnessMax, 134, QStringLiteral("Яркость"));

  QFrame* icon_frame = make_frame(184, 50);
  icon_size_label_ = make_label(icon_frame, 13, QStringLiteral("Размер пиктограмм"), 8, 6);
  // Wide enough that the longer text set on each icon-size move is not clipped to the width of
  // this first text.
  icon_size_label_->setMinimumWidth(kSliderWidth);
  make_slider(icon_frame, 4, kIconSizeMin, kIconSizeMax, 28, QStringLiteral("Размер пиктограмм"));
  QFrame* volume_frame = make_frame(240, 50);
  make_label(volume_frame, 15, QStringLiteral("Громкость"), 8, 6);
  make_slider(volume_frame, 5, 0, kVolumeMax, 28, QStringLiteral("Громкость"));

  auto* ok = new QPushButton(QIcon(AssetPath("apply.png")), QStringLiteral("Применить"), this);
  ok->setObjectName(QStringLiteral("BitBtn1"));
  ok->setAccessibleName(ok->text());
  ok->setGeometry(147, 320, 110, 30);
  ok->setDefault(true);
  auto* cancel = new QPushButton(QIcon(AssetPath("cancel.png")), QStringLiteral("Отмена"), this);
  cancel->setObjectName(QStringLiteral("BitBtn2"));
  cancel->setAccessibleName(cancel->text());
  cancel->setGeometry(267, 320, 110, 30);
  cancel->setLayoutDirection(Qt::RightToLeft);  // its picture on the right
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

  // Must come after every box and slider exists, since Load sets each one by index.
  Load(options);

  // The strip of hues under the hue slider, squeezed into its 210 x 8.
  const auto hues = HueStrip();
  // One column per HueStrip entry, painted down all 8 rows; the label's scaled contents fit the
  // image into 210 px.
  QImage strip_image(kHueStripWidth, 8, QImage::Format_RGB32);
  for (int x = 0; x < kHueStripWidth; ++x) {
    const QColor colour = ToQColor(hues[static_cast<size_t>(x)]);
    for (int y = 0; y < strip_image.height(); ++y) strip_image.setPixelColor(x, y, colour);
  }
  strip->setPixmap(QPixmap::fromImage(strip_image));

  // Connected after loading: putting the stored positions back is no move of the user's.
  for (int i = 0; i < 3; ++i)
    connect(sliders_[static_cast<size_t>(i)], &QSlider::valueChanged, this, [this] { PreviewTone(); });
  // Connected only after Load, so the label keeps its plain text, without a number, until the
  // slider first moves.
  connect(sliders_[3], &QSlider::valueChanged, this, [this](int position) {
    icon_size_label_->setText(QStringLiteral("Размер пиктограмм - %1").arg(position));
  });
  // Forwards every position of the volume slider as the VolumeTracked signal.
  connect(sliders_[4], &QSlider::valueChanged, this, &SettingsDialog::VolumeTracked);
  // Run once here so the loaded tone shows before any move; track_ready_ is already true after
  // Load.
  PreviewTone();
}

void SettingsDialog::Load(const OptionsFile& options) {
  for (const BoxItem& item : kBoxes)
    boxes_[static_cast<size_t>(item.box - 1)]->setChecked(Read(options, *item.option));
  all_formats_->setChecked(Read(options, kAllFormats));
  // While this is false PreviewTone returns at once, so setting the sliders one by one never
  // previews a mix of new and old positions.
  track_ready_ = false;
  // QSlider::setValue clamps into the slider's range.
  sliders_[0]->setValue(Read(options, kOttenok));
  sliders_[1]->setValue(Read(options, kKontrast));
  sliders_[2]->setValue(Read(options, kYarkost));
  sliders_[3]->setValue(Read(options, kIconSize));
  sliders_[4]->setValue(Read(options, kVolume));
  track_ready_ = true;

  // QFont() is the fallback handed to StoredCaptionFont.
  font_ = StoredCaptionFont(options, QFont());
  // May hold a system colour, with the top bit set, which ChooseFont keeps unless another colour
  // is picked.
  font_colour_ = Read(options, kFontColorInDialog);
}

void SettingsDialog::PreviewTone() {
  if (!track_ready_) return;
  tone_ = kadrion::ToneColor(sliders_[0]->value(), sliders_[1]->value(), sliders_[2]->value());
  const QColor tone = ToQColor(tone_);
  for (TrackSlider* slider : sliders_) slider->SetTrackColour(tone);
  // Tints fill_master_, not the texture now shown, so repeated moves never stack one tint on
  // another.
  SetTexture(TintPicture(fill_master_, tone_));
  // The labels take the tone's inverse so their text stands out against the tinted background.
  const QColor inverse = ToQColor(InverseColor(tone_));
  for (QLabel* label : labels_) {
    if (label) SetColour(label, QPalette::WindowText, inverse);
  }
}

// at() throws std::out_of_range for any number outside 1 to 10; 0 becomes a huge size_t and throws
// too.
QCheckBox* SettingsDialog::Box(int number) const { return boxes_.at(static_cast<size_t>(number - 1)); }

TrackSlider* SettingsDialog::Slider(int number) const { return sliders_.at(static_cast<size_t>(number - 1)); }

bool SettingsDialog::eventFilter(QObject* watched, QEvent* event) {
  // Only a left-button release counts, so pressing and then dragging off the label still ends with
  // one toggle.
  if (event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    const QVariant box = watched->property("box");
    if (box.isValid()) {
      // click() toggles the box and emits its signals as a user's click would.
      Box(box.toInt())->click();
      // Returning true consumes the release, so the label does nothing more with it.
      return true;
    }
    // Slot 19 is the all-formats label, which carries no "box" property.
    if (watched == labels_[19]) {
      all_formats_->click();
      return true;
    }
  }
  return ThemedDialog::eventFilter(watched, event);
}

bool SettingsDialog::Storable(const QString& what, const QString& text) {
  const std::optional<std::string> problem = OptionTextProblem(text.toStdString());
  if (!problem) return true;
  // The message is the prefix in `what` followed by the problem text from OptionTextProblem.
  dialogs_.Information(this, what + QString::fromStdString(*problem));
  return false;
}

void SettingsDialog::ChooseFont() {
  // Works on copies, so a cancelled or refused choice leaves font_ and font_colour_ as they were.
  QFont font = font_;
  QColor colour = ToQColor(font_colour_);
  const QColor before = colour;
  if (!dialogs_.ChooseFont(this, font, colour)) return;
  // A family name that cannot be stored drops the whole choice, colour included.
  if (!Storable(QStringLiteral("Шрифт не выбран. "), font.family())) return;
  font_ = font;
  // A system colour stays one unless another colour was picked.
  if (colour != before)
    font_colour_ = Rgb(static_cast<uint8_t>(colour.red()), static_cast<uint8_t>(colour.green()),
                       static_cast<uint8_t>(colour.blue()));
}

void SettingsDialog::ChooseCover() {
  // An empty optional means no file was chosen, and cover_ is left unchanged.
  const std::optional<QString> file = dialogs_.ChooseDefaultCover(this);
  if (!file) return;
  if (!Storable(QStringLiteral("Обложка не выбрана. "), *file)) return;
  // Stays empty unless a cover was picked during this showing, so Choices().cover tells the caller
  // whether to store one.
  cover_ = file;
}

SettingsChoices SettingsDialog::Choices() const {
  // Finds the box whose BoolOption has this address; an option not in kBoxes reads as false.
  const auto ticked = [this](const BoolOption& option) {
    for (const BoxItem& item : kBoxes) {
      if (item.option == &option) return boxes_[static_cast<size_t>(item.box - 1)]->isChecked();
    }
    return false;
  };
  // Value-initialised, so every field starts at zero or empty before it is filled in.
  SettingsChoices c{};
  c.font = font_;
  c.font_colour = font_colour_;
  c.SlideRound = ticked(kSlideRound);
  c.ShowNum = ticked(kShowNum);
  c.ShowFile = ticked(kShowFile);
  c.AskSave = ticked(kAskSave);
  c.TransparentPanel = ticked(kTransparentPanel);
  c.StartOpen = ticked(kStartOpen);
  c.Tray = ticked(kTray);
  c.SongRound = ticked(kSongRound);
  c.SoundOnly = ticked(kSoundOnly);
  c.FileNameDesc = ticked(kFileNameDesc);
  c.AllFormats = all_formats_->isChecked();
  // The result of the last PreviewTone, not worked out again from the sliders here.
  c.ToneColor = tone_;
  c.hue = sliders_[0]->value();
  c.contrast = sliders_[1]->value();
  c.brightness = sliders_[2]->value();
  c.icon_size = sliders_[3]->value();
  c.volume = sliders_[4]->value();
  c.cover = cover_;
  return c;
}

}  // namespace kadrion
