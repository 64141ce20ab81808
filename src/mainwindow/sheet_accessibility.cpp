/*
 * Gives screen readers a view of the painted thumbnail sheet as a list whose items are its cells.
 * A factory registered with Qt makes a SheetAccessible for each ThumbnailSheet. That interface
 * answers child counts and hit tests from the sheet, creates a CellAccessible per index on first
 * request, registers it with Qt and keeps its id in a map. Each cell interface asks the sheet for
 * its name, hint, panel rectangle and selection every time it is queried, so it follows the cells
 * as they are now rather than holding copies.
 */
#include "mainwindow/sheet_accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFileInfo>
#include <QPointer>
#include <QWidget>
#include <QWindow>
#include <map>

#include "mainwindow/thumbnail_sheet.h"

namespace kadrion {
namespace {

// One cell: it has no widget of its own, so it is described by the sheet and its index.
class CellAccessible : public QAccessibleInterface {
 public:
  CellAccessible(ThumbnailSheet* sheet, int index) : sheet_(sheet), index_(index) {}

  // The sheet is held by QPointer, so a destroyed sheet makes every cell invalid; a cell whose
  // index is past the cells now built is invalid too, though its interface stays registered.
  bool isValid() const override { return sheet_ && index_ < sheet_->CellCount(); }
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return sheet_ ? sheet_->window()->windowHandle() : nullptr; }
  QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(sheet_); }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QAccessible::Role role() const override { return QAccessible::ListItem; }

  QString text(QAccessible::Text kind) const override {
    if (!isValid()) return {};
    switch (kind) {
      case QAccessible::Name:
        // As the cell's number label counts, and the file's own name.
        return QStringLiteral("Картинка %1: %2")
            .arg(sheet_->NumberText(index_), QFileInfo(sheet_->PathOf(index_)).fileName());
      case QAccessible::Description:
        // The hint's lines, parted by carriage returns, are read as one sentence: "a\rb" becomes
        // "a, b".
        return sheet_->HintOf(index_).replace(QLatin1Char('\r'), QStringLiteral(", "));
      default:
        return {};
    }
  }
  void setText(QAccessible::Text, const QString&) override {}

  QRect rect() const override {
    if (!isValid()) return {};
    // The panel is in the sheet's own coordinates; its top-left is mapped to the screen, since
    // accessible rectangles are global.
    const Rect& panel = sheet_->Cell(index_).geometry.panel;
    return QRect(sheet_->mapToGlobal(QPoint(panel.left, panel.top)), QSize(panel.width, panel.height));
  }

  QAccessible::State state() const override {
    QAccessible::State state;
    if (!isValid()) {
      state.invalid = true;
      return state;
    }
    state.selectable = true;
    state.focusable = true;
    const bool selected = sheet_->SelectedCell() == index_;
    state.selected = selected;
    // Only the selected cell is focused, and only while the sheet itself has keyboard focus.
    state.focused = selected && sheet_->hasFocus();
    // Cells scrolled out of the grid area are reported as offscreen.
    if (!sheet_->PictureInView(index_)) state.offscreen = true;
    return state;
  }

 private:
  QPointer<ThumbnailSheet> sheet_;
  int index_;
};

// The sheet: a list of its cells. The cells' interfaces are made when first asked for and kept, one
// per index, as long as the sheet's; an index beyond the cells in place answers as no longer valid.
class SheetAccessible : public QAccessibleWidget {
 public:
  explicit SheetAccessible(ThumbnailSheet* sheet) : QAccessibleWidget(sheet, QAccessible::List) {}
  ~SheetAccessible() override {
    // The cell interfaces were registered with Qt, which holds them; they are deleted together
    // with the sheet's interface.
    for (const auto& [index, id] : cells_) QAccessible::deleteAccessibleInterface(id);
  }

  QString text(QAccessible::Text kind) const override {
    const QString text = QAccessibleWidget::text(kind);
    if (kind == QAccessible::Name && text.isEmpty()) return QStringLiteral("Картинки альбома");
    return text;
  }

  int childCount() const override { return Sheet()->CellCount(); }

  QAccessibleInterface* child(int index) const override {
    if (index < 0 || index >= Sheet()->CellCount()) return nullptr;
    const auto found = cells_.find(index);
    // An index seen before gives back the same registered interface, so a reader meets one object
    // per cell.
    if (found != cells_.end()) return QAccessible::accessibleInterface(found->second);
    auto* cell = new CellAccessible(Sheet(), index);
    // The id kept here is what indexOfChild compares and what the destructor deletes.
    cells_[index] = QAccessible::registerAccessibleInterface(cell);
    return cell;
  }

  int indexOfChild(const QAccessibleInterface* child) const override {
    for (const auto& [index, id] : cells_) {
      // A cached interface whose index is now past the current cells does not count as a child.
      if (QAccessible::accessibleInterface(id) == child) return index < Sheet()->CellCount() ? index : -1;
    }
    return -1;
  }

  QAccessibleInterface* childAt(int x, int y) const override {
    // Screen coordinates come in; CellAt is asked in the sheet's coordinates, and child turns any
    // index outside the cells into no child.
    return child(Sheet()->CellAt(Sheet()->mapFromGlobal(QPoint(x, y))));
  }

  QAccessibleInterface* focusChild() const override {
    return Sheet()->hasFocus() ? child(Sheet()->SelectedCell()) : nullptr;
  }

 private:
  ThumbnailSheet* Sheet() const { return static_cast<ThumbnailSheet*>(widget()); }

  // Mutable because child creates and records interfaces from const queries.
  mutable std::map<int, QAccessible::Id> cells_;
};

QAccessibleInterface* SheetFactory(const QString& class_name, QObject* object) {
  // Qt asks with each object's class name; for any other class this returns null, so Qt goes on to
  // other factories.
  if (class_name != QLatin1String(ThumbnailSheet::staticMetaObject.className())) return nullptr;
  auto* sheet = qobject_cast<ThumbnailSheet*>(object);
  return sheet ? new SheetAccessible(sheet) : nullptr;
}

}  // namespace

void InstallSheetAccessibility() {
  // Qt keeps a list of factories; the same one is not added twice.
  QAccessible::removeFactory(SheetFactory);
  QAccessible::installFactory(SheetFactory);
}

}  // namespace kadrion
