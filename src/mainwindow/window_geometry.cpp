#include "mainwindow/window_geometry.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <vector>

#include "mainwindow/qt_geometry.h"
#include "mainwindow/window_place.h"
#include "options/option_keys.h"
#include "options/options_file.h"
#include "session/program_files.h"

namespace kadrion {
namespace {

std::vector<Rect> AvailableAreas() {
  std::vector<Rect> screens;
  for (const QScreen* each : QGuiApplication::screens()) screens.push_back(ToRect(each->availableGeometry()));
  return screens;
}

// The frame the window manager draws around the window; none before the window is mapped.
FrameMargins Frame(const QWidget& window) {
  const QMargins margins = window.windowHandle() ? window.windowHandle()->frameMargins() : QMargins();
  return {margins.left(), margins.top(), margins.right(), margins.bottom()};
}

// The window manager draws its frame only once the window is mapped, around the client area where
// it was put: a window placed to fill the screen then has its title bar above the screen's top.
// Watches the window until its frame is known and places it again with the frame counted in,
// unless someone else moved or resized it first (the user, or a maximised state). The frame's
// size is read back from the window system and may be reported wrong while the window manager
// is still taking the window in: a frame with a negative side is waited out, and each placement
// is checked again once the window manager has carried it out, until the window stays put.
class FramePlacement : public QObject {
 public:
  FramePlacement(QWidget& window, const QRect& placed) : QObject(&window), window_(window), placed_(placed) {
    window.installEventFilter(this);
    if (window.windowHandle()) window.windowHandle()->installEventFilter(this);
  }

  bool eventFilter(QObject* /*watched*/, QEvent* event) override {
    switch (event->type()) {
      case QEvent::Expose:
      case QEvent::Move:
      case QEvent::Resize:
      case QEvent::WindowStateChange:
      case QEvent::WindowActivate:
        Check();
        break;
      default:
        break;
    }
    return false;
  }

 private:
  // More placements than a window manager needs to settle: ends a tug of war with one that keeps
  // its own idea of the window's size.
  static constexpr int kMaxPlacements = 4;

  void Check() {
    const QRect client = window_.geometry();
    const FrameMargins frame = Frame(window_);
    if (client != placed_ || window_.windowState() != Qt::WindowNoState) return Stop();
    if (frame == FrameMargins{} || std::min({frame.left, frame.top, frame.right, frame.bottom}) < 0) return;
    const QRect fitted = ToQRect(PlaceOnScreen(ToRect(client), AvailableAreas(), frame));
    if (fitted == client || placements_ == kMaxPlacements) return Stop();
    ++placements_;
    placed_ = fitted;
    window_.setGeometry(fitted);
  }

  void Stop() {
    window_.removeEventFilter(this);
    if (window_.windowHandle()) window_.windowHandle()->removeEventFilter(this);
    deleteLater();
  }

  QWidget& window_;
  QRect placed_;
  int placements_ = 0;
};

}  // namespace

void RestoreGeometry(QWidget& window, const ProgramFiles& files) {
  const OptionsFile options(files.Options().toStdString());
  const QRect screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry()
                                                        : QRect(0, 0, 1024, 768);
  const Rect stored{Read(options, kWindowLeft), Read(options, kWindowTop),
                    std::max(Read(options, kWindowWidth, screen.width()), window.minimumWidth()),
                    std::max(Read(options, kWindowHeight, screen.height()), window.minimumHeight())};
  // The place is the client area's, as WriteGeometry stores it: setGeometry places exactly that,
  // while move() places the frame, which would shift the window by the frame at every start.
  const QRect placed = ToQRect(PlaceOnScreen(stored, AvailableAreas(), Frame(window)));
  window.setGeometry(placed);
  new FramePlacement(window, placed);
}

void WriteGeometry(const QWidget& window, const ProgramFiles& files) {
  OptionsFile file(files.Options().toStdString());
  // The client area's place, as RestoreGeometry applies it.
  const QRect place = window.geometry();
  OptionsFile::Edit(file)
      .WriteInteger(kSettings, kWindowLeft.key, place.x())
      .WriteInteger(kSettings, kWindowTop.key, place.y())
      .WriteInteger(kSettings, kWindowWidth.key, place.width())
      .WriteInteger(kSettings, kWindowHeight.key, place.height())
      .Commit();
}

}  // namespace kadrion
