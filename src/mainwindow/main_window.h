#pragma once

#include <QMainWindow>

namespace kadrion {

// The main window, "Кадрион".
class MainWindow : public QMainWindow {
  Q_OBJECT

 public:
  explicit MainWindow(QWidget* parent = nullptr);
};

}  // namespace kadrion
