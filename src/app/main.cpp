#include <QApplication>
#include <QDir>
#include <cstdio>

#include "app/close_signals.h"
#include "app/command_line.h"
#include "app/program.h"
#include "app/single_instance.h"
#include "session/program_folder.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("kadrion"));
  // The desktop entry the windows belong to. No display name: Qt would append it to every
  // window's title, and each window has its own.
  QApplication::setDesktopFileName(QStringLiteral("org.kadrion.Kadrion"));
  QApplication::setQuitOnLastWindowClosed(false);

  const QString open_path = kadrion::PathToOpen(QApplication::arguments(), QDir::currentPath());
  QString problem;
  kadrion::SingleInstance instance(kadrion::SingleInstance::RuntimeFolder(&problem));
  if (instance.Claim(2000, open_path) == kadrion::SingleInstance::Role::kSecond) return 0;
  if (!instance.Listening()) {
    std::fprintf(stderr, "kadrion: a later start will not find this copy: %s\n",
                 qPrintable(problem + instance.Problem()));
  }

  // Beside the executable when it runs portable, else in the user's data folder.
  const QString executable_folder = QApplication::applicationDirPath();
  const QString folder = kadrion::ChooseProgramFolder(kadrion::ReadFolderFacts(executable_folder));
  QString folder_problem;
  if (!kadrion::MakeProgramFolder(folder, &folder_problem))
    std::fprintf(stderr, "kadrion: %s\n", qPrintable(folder_problem));
  kadrion::Program program(kadrion::ProgramFiles(folder, kadrion::ShippedFilesFolder(executable_folder)),
                           nullptr, {});
  QObject::connect(&instance, &kadrion::SingleInstance::RestoreRequested, &program,
                   &kadrion::Program::RestoreRequested);
  QObject::connect(&instance, &kadrion::SingleInstance::OpenRequested, &program,
                   &kadrion::Program::OpenRequested);
  QObject::connect(&program, &kadrion::Program::Finished, &app, &QApplication::quit);
  kadrion::CloseSignals close_signals;
  QObject::connect(&close_signals, &kadrion::CloseSignals::CloseRequested, &program,
                   &kadrion::Program::CloseRequested);
  program.Start();
  if (!open_path.isEmpty()) program.OpenRequested(open_path);
  return QApplication::exec();
}
