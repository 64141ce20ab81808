#pragma once

#include <QObject>
#include <functional>
#include <optional>
#include <vector>

#include "viewer/navigation.h"

class QTimer;

namespace kadrion {

// The cells whose pictures are got ready while the user looks at the one on screen; work for the
// ids from `first` to `last` is kept.
struct CellsAhead {
  std::vector<int> cells;
  int first = 0;
  int last = -1;
};

// Where the viewer is in the album: the cell stepped to (CurrentIndex), the wheel's count, and the
// slide show with its timer (Timer1) and the number of the slide on screen. It applies the rules of
// viewer/navigation.h; the window shows what they choose.
class SlideShow : public QObject {
  Q_OBJECT

 public:
  explicit SlideShow(QObject* parent = nullptr);

  int CurrentIndex() const { return current_index_; }
  void SetCurrentIndex(int index) { current_index_ = index; }
  int SlidePosition() const { return slide_position_; }
  bool Running() const { return running_; }

  // A step to the next or the previous cell; the current cell follows when it moved.
  StepOutcome Step(StepDirection direction, int cell_count, StepButtons buttons);
  // A wheel turn with no key held; the direction of the step it makes, if any.
  StepDirection Wheel(int delta, StepButtons buttons);
  // Starts the show after picture `on_screen_index` + 1, or stops it; the timer follows.
  SlideShowToggle Toggle(int on_screen_index, StepButtons buttons, const ToolBarGeometry& geometry);
  // One tick: the number of the next slide `find_picture` knows. The timer waits meanwhile and
  // goes on afterwards unless the show stopped; what the tick shows is the window's.
  SlideTickOutcome Tick(int cell_count, bool slide_round, const std::function<bool(int)>& find_picture);
  // Both neighbours of the current cell, or while the show runs the next slide's cell. `numbers`
  // are the cells' picture numbers; `shown` is the id of the picture on screen.
  CellsAhead Ahead(const std::vector<int>& numbers, int shown) const;
  // After the tick's slide is shown: the timer goes on while the show runs.
  void Resume();
  void SetInterval(int milliseconds);
  // The window closes: the timer stops without the show's toggling.
  void Halt();

 signals:
  // The timer's interval passed: the window runs a tick.
  void TickDue();

 private:
  QTimer* timer_ = nullptr;  // Timer1
  int current_index_ = 0;
  int slide_position_ = 0;
  int wheel_count_ = 0;
  bool running_ = false;
};

}  // namespace kadrion
