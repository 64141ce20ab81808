#pragma once

#include <optional>
#include <string>

#include "viewer/navigation.h"
#include "viewer/zoom_fit.h"
#include "widgets/textured_panel.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class QToolButton;

namespace kadrion {

class ToolbarMore;
struct WindowTheme;

// The viewer's tool bar (Panel1): the step buttons, the slide-show button with its interval box,
// the sound switch and the zoom box. Widgets and signals only: what a press means is the window's.
class ViewerToolBar : public TexturedPanel {
  Q_OBJECT

 public:
  explicit ViewerToolBar(QWidget* parent = nullptr);

  StepButtons Buttons() const;
  void SetButtons(StepButtons buttons);
  // The interval box and its "ms" label show while the slide show runs.
  void ShowInterval(bool shown);
  int Interval() const;
  ToolBarGeometry Geometry() const;
  void ApplyPlaces(const ToolBarPlaces& places);
  void ShowSoundState(bool on);
  void ApplyTheme(const WindowTheme& theme);

  // The zoom box: its selection (none once a percentage was typed or stepped) and its text.
  ZoomBox Zoom() const;
  void SelectZoom(int index);
  // A percentage of the program's own: no item is selected.
  void SetZoomText(const QString& text);
  // The box shows `zoom`: its selection, or its percentage with a "%".
  void ShowZoom(const ZoomBox& zoom);
  // The text the user typed, or the program put there.
  QString ZoomText() const;

  // The controls that take the keyboard: the window routes their key releases.
  QSpinBox* IntervalBox() const { return interval_; }
  QComboBox* ZoomComboBox() const { return zoom_box_; }
  QLineEdit* ZoomEdit() const;
  QLabel* SoundLabel() const { return sound_label_; }
  // The overflow button "Ещё": the buttons a bar too narrow has no room for.
  ToolbarMore* More() const { return more_; }

 signals:
  void PreviousClicked();
  void NextClicked();
  void SlideShowClicked();
  void SoundClicked();
  void IntervalChanged(int milliseconds);
  // A choice from the zoom box's list.
  void ZoomChosen();
  // A click on the bar itself (not on a control): a click on the window.
  void Clicked();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QToolButton* previous_button_ = nullptr;  // SpeedButton1
  QToolButton* next_button_ = nullptr;      // SpeedButton2
  QToolButton* slide_button_ = nullptr;     // SpeedButton4
  QSpinBox* interval_ = nullptr;            // SpinEdit1
  QLabel* interval_label_ = nullptr;        // Label1
  QToolButton* sound_button_ = nullptr;     // SpeedButton6
  QLabel* sound_label_ = nullptr;           // Label2
  QLabel* zoom_label_ = nullptr;            // Label3
  QComboBox* zoom_box_ = nullptr;           // ComboBox1
  ToolbarMore* more_ = nullptr;
  std::optional<int> zoom_selection_;

  // What does not fit into the bar's width goes into "Ещё".
  void FitToWidth();
};

// A tool button of the viewer's bars, with its hint as its accessible name.
QToolButton* MakeViewerButton(QWidget* parent, const QString& name, const QString& hint, const char* icon,
                              QRect geometry);
// A bold label of the viewer's bars.
QLabel* MakeViewerLabel(QWidget* parent, const char* name, const QString& text, QPoint at);
void SetViewerColour(QWidget* widget, int role, const QColor& colour);

}  // namespace kadrion
