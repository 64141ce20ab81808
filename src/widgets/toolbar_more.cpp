/*
 * Turns FitToolbar's layout into widgets. PlaceToolbar reads each control's current x and width,
 * asks FitToolbar where each goes, then moves or hides the controls and hands the hidden buttons
 * to ToolbarMore. ToolbarMore keeps that list and rebuilds its menu from it whenever the menu is
 * about to show, so each item's enabled state follows its button's at opening time.
 */
#include "widgets/toolbar_more.h"

#include <QAction>
#include <QMenu>

#include "widgets/toolbar_fit.h"

namespace kadrion {
namespace {

constexpr int kMoreMinWidth = 39;

}  // namespace

ToolbarMore::ToolbarMore(QWidget* parent) : QToolButton(parent) {
  setObjectName(QStringLiteral("ToolbarMore"));
  setText(QStringLiteral("Ещё"));
  setToolTip(QStringLiteral("Ещё команды"));
  setAccessibleName(QStringLiteral("Ещё"));
  setAccessibleDescription(QStringLiteral("Ещё команды"));
  setToolButtonStyle(Qt::ToolButtonTextOnly);
  setAutoRaise(true);
  setFocusPolicy(Qt::StrongFocus);
  setPopupMode(QToolButton::InstantPopup);
  auto* menu = new QMenu(this);
  menu->setObjectName(QStringLiteral("ToolbarMoreMenu"));
  menu->setAccessibleName(QStringLiteral("Ещё"));
  menu->setToolTipsVisible(true);
  setMenu(menu);
  connect(menu, &QMenu::aboutToShow, this, &ToolbarMore::FillMenu);
  // The width is at least kMoreMinWidth even when the text's hint is narrower. PlaceToolbar passes
  // this width to FitToolbar as the overflow button's room.
  resize(std::max(sizeHint().width(), kMoreMinWidth), 37);
  hide();
}

void ToolbarMore::Take(std::vector<QToolButton*> buttons) {
  taken_ = std::move(buttons);
  setVisible(!taken_.empty());
  // Made now too, so that the menu reads right before it is first opened (and to a screen reader).
  FillMenu();
}

void ToolbarMore::FillMenu() {
  // Both Take and each opening fill the menu, so it is cleared first, or items would pile up.
  menu()->clear();
  for (QToolButton* button : taken_) {
    // The button's name, which reads as one line where its hint breaks.
    QAction* action = menu()->addAction(button->icon(), button->accessibleName());
    action->setObjectName(button->objectName());
    action->setToolTip(button->toolTip());
    action->setEnabled(button->isEnabled());
    connect(action, &QAction::triggered, button, &QToolButton::click);
  }
}

std::pair<int, int> PlaceToolbar(const std::vector<QWidget*>& controls, size_t right_hand, int bar_width,
                                 int gap, ToolbarMore& more) {
  std::vector<ToolbarSlot> row;
  row.reserve(controls.size());
  for (size_t i = 0; i < controls.size(); ++i)
    row.push_back({controls[i]->x(), controls[i]->width(), i + right_hand >= controls.size()});
  const ToolbarFit fit = FitToolbar(row, bar_width, more.width(), gap);
  std::vector<QToolButton*> taken;
  for (size_t i = 0; i < controls.size(); ++i) {
    QWidget* control = controls[i];
    control->setVisible(fit.lefts[i].has_value());
    if (fit.lefts[i]) {
      control->move(*fit.lefts[i], control->y());
    } else if (auto* button = qobject_cast<QToolButton*>(control)) {
      taken.push_back(button);
    }
  }
  if (fit.more_left) more.move(*fit.more_left, more.y());
  more.Take(std::move(taken));
  return {fit.free_left, fit.free_right};
}

}  // namespace kadrion
