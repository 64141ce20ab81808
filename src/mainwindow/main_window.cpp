#include "mainwindow/main_window.h"

namespace kadrion {

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
  setObjectName("TForm2");
  setWindowTitle(QStringLiteral("Кадрион"));
}

}  // namespace kadrion
