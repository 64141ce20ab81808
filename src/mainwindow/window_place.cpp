#include "mainwindow/window_place.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include "options/option_keys.h"
#include "options/options_file.h"
#include "session/program_files.h"

namespace kadrion {

void RestoreGeometry(QWidget& window, const ProgramFiles& files) {
  const OptionsFile options(files.Options().toStdString());
  const QRect screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry()
                                                        : QRect(0, 0, 1024, 768);
  const int left = Read(options, kWindowLeft);
  const int top = Read(options, kWindowTop);
  const int width = Read(options, kWindowWidth, screen.width());
  const int height = Read(options, kWindowHeight, screen.height());
  window.move(left, top);
  window.resize(std::max(width, window.minimumWidth()), std::max(height, window.minimumHeight()));
}

void WriteGeometry(const QWidget& window, const ProgramFiles& files) {
  OptionsFile file(files.Options().toStdString());
  Write(file, kWindowLeft, window.x());
  Write(file, kWindowTop, window.y());
  Write(file, kWindowWidth, window.width());
  Write(file, kWindowHeight, window.height());
}

}  // namespace kadrion
