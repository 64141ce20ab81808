#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QSlider>
#include <array>
#include <cstdint>
#include <optional>

#include "widgets/themed_dialog.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QToolButton;

namespace kadrion {

class OptionsFile;
class UserDialogs;
struct BoolOption;

// A slider whose groove shows a colour (the tone sliders show the tone they compose).
class TrackSlider : public QSlider {
  Q_OBJECT

 public:
  TrackSlider(int minimum, int maximum, QWidget* parent = nullptr);

  void SetTrackColour(const QColor& colour);
  QColor TrackColour() const { return track_colour_; }

 private:
  QColor track_colour_;
};

// What the user chose in the settings dialog, as the options file stores it.
struct SettingsChoices {
  QFont font;            // face, size and styles of the caption font
  uint32_t font_colour;  // may be a system colour (top bit set)
  bool SlideRound, ShowNum, ShowFile, AskSave, TransparentPanel, StartOpen, Tray, SongRound, SoundOnly,
      FileNameDesc, AllFormats;
  uint32_t ToneColor;
  int hue, contrast, brightness, icon_size, volume;
  std::optional<QString> cover;  // the default cover picked during this showing
};

// "Настройки" (TForm8): the caption font, the default cover, ten check boxes, the tone sliders
// with their live preview on the dialog itself, the icon size and the volume. It loads the stored
// options when made and writes nothing: whoever runs it stores Choices() after OK.
class SettingsDialog : public ThemedDialog {
  Q_OBJECT

 public:
  SettingsDialog(const OptionsFile& options, UserDialogs& dialogs, QWidget* parent = nullptr);

  SettingsChoices Choices() const;
  uint32_t ToneColor() const { return tone_; }
  // CheckBox1 ... CheckBox10.
  QCheckBox* Box(int number) const;
  TrackSlider* Slider(int number) const;  // LMDTrackBar1 ... LMDTrackBar5
  QCheckBox* AllFormatsBox() const { return all_formats_; }
  // The untouched background the preview tints.
  const QImage& FillMaster() const { return fill_master_; }

  // The font and default-cover buttons (SpeedButton1Click, SpeedButton2Click).
  void ChooseFont();
  void ChooseCover();

 signals:
  // The volume slider moved (percent).
  void VolumeTracked(int percent);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Load(const OptionsFile& options);
  // LMDTrackBar1Track: ToneColor from the three sliders, shown on the sliders, the background and
  // the labels.
  void PreviewTone();
  // The text `text` cannot be stored: says so (what it was for in `what`) and returns false.
  bool Storable(const QString& what, const QString& text);

  UserDialogs& dialogs_;
  QImage fill_master_;
  bool track_ready_ = false;
  uint32_t tone_ = 0;
  QFont font_;
  uint32_t font_colour_ = 0;
  std::optional<QString> cover_;
  std::array<QCheckBox*, 10> boxes_{};
  QCheckBox* all_formats_ = nullptr;
  std::array<TrackSlider*, 5> sliders_{};
  std::vector<QLabel*> labels_;  // Label1 ... Label19, those that exist
  QLabel* icon_size_label_ = nullptr;
};

}  // namespace kadrion
