#include <QApplication>

#include "app/program.h"
#include "app/single_instance.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("kadrion"));
  QApplication::setApplicationDisplayName(QStringLiteral("Кадрион"));
  QApplication::setQuitOnLastWindowClosed(false);

  kadrion::SingleInstance instance(kadrion::SingleInstance::DefaultName());
  if (instance.AskRunningCopy()) return 0;
  instance.Listen();

  kadrion::Program program(QApplication::applicationDirPath());
  QObject::connect(&instance, &kadrion::SingleInstance::RestoreRequested, &program,
                   &kadrion::Program::RestoreRequested);
  QObject::connect(&program, &kadrion::Program::Finished, &app, &QApplication::quit);
  program.Start();
  return QApplication::exec();
}
