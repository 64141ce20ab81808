#pragma once

#include <QToolButton>
#include <utility>
#include <vector>

namespace kadrion {

// The overflow button "Ещё" (ToolbarMore) at a toolbar's right end: a menu of the buttons that did
// not fit, in their order, with their texts (their hints), icons and enabled state; choosing an
// item clicks its button, so the command runs as the button's own would.
class ToolbarMore : public QToolButton {
  Q_OBJECT

 public:
  explicit ToolbarMore(QWidget* parent = nullptr);

  // The buttons the menu stands for now; the toolbar hides them.
  void Take(std::vector<QToolButton*> buttons);
  const std::vector<QToolButton*>& Taken() const { return taken_; }

 private:
  void FillMenu();

  std::vector<QToolButton*> taken_;
};

// Places a toolbar's controls, left to right, as FitToolbar says for the bar's width: the last
// `right_hand` of them at the right edge, the others where they stand. Those it leaves out are
// hidden, and the buttons among them go into `more`, which shows only while it holds one. Returns
// the free space between the two groups, as its first and last x (empty when right < left).
std::pair<int, int> PlaceToolbar(const std::vector<QWidget*>& controls, size_t right_hand, int bar_width,
                                 int gap, ToolbarMore& more);

}  // namespace kadrion
