#include <QApplication>
#include <cstdio>

#include "app/program.h"
#include "app/single_instance.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("kadrion"));
  QApplication::setApplicationDisplayName(QStringLiteral("Кадрион"));
  QApplication::setQuitOnLastWindowClosed(false);

  QString problem;
  kadrion::SingleInstance instance(kadrion::SingleInstance::RuntimeFolder(&problem));
  if (instance.Claim() == kadrion::SingleInstance::Role::kSecond) return 0;
  if (!instance.Listening()) {
    std::fprintf(stderr, "kadrion: a later start will not find this copy: %s\n",
                 qPrintable(problem + instance.Problem()));
  }

  kadrion::Program program(QApplication::applicationDirPath());
  QObject::connect(&instance, &kadrion::SingleInstance::RestoreRequested, &program,
                   &kadrion::Program::RestoreRequested);
  QObject::connect(&program, &kadrion::Program::Finished, &app, &QApplication::quit);
  program.Start();
  return QApplication::exec();
}
