#include <QApplication>

#include "mainwindow/main_window.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  kadrion::MainWindow window;
  window.show();
  return QApplication::exec();
}
