#include "mainwindow/window_geometry.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <vector>

#include "mainwindow/qt_geometry.h"
#include "mainwindow/window_place.h"
#include "options/option_keys.h"
#include "options/options_file.h"
#include "session/program_files.h"

namespace kadrion {

void RestoreGeometry(QWidget& window, const ProgramFiles& files) {
  const OptionsFile options(files.Options().toStdString());
  const QRect screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry()
                                                        : QRect(0, 0, 1024, 768);
  const Rect stored{Read(options, kWindowLeft), Read(options, kWindowTop),
                    std::max(Read(options, kWindowWidth, screen.width()), window.minimumWidth()),
                    std::max(Read(options, kWindowHeight, screen.height()), window.minimumHeight())};
  std::vector<Rect> screens;
  for (const QScreen* each : QGuiApplication::screens()) screens.push_back(ToRect(each->availableGeometry()));
  // The place is the client area's, as WriteGeometry stores it: setGeometry places exactly that,
  // while move() places the frame, which would shift the window by the frame at every start.
  window.setGeometry(ToQRect(PlaceOnScreen(stored, screens)));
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
