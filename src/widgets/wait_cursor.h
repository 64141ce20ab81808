#pragma once

#include <QApplication>

namespace kadrion {

// The busy pointer over the whole program while the interface waits for work it cannot do without
// (a picture decoded or scaled, a copy under way). Begin and End pair up whatever the number of
// calls; a WaitCursor that dies while on ends it.
class WaitCursor {
 public:
  WaitCursor() = default;
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
  ~WaitCursor() { End(); }

  void Begin() {
    if (on_) return;
    on_ = true;
    QApplication::setOverrideCursor(Qt::WaitCursor);
  }
  void End() {
    if (!on_) return;
    on_ = false;
    QApplication::restoreOverrideCursor();
  }
  bool On() const { return on_; }

 private:
  bool on_ = false;
};

}  // namespace kadrion
