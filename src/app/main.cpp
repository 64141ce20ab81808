#include <QApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QTranslator>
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
  // Qt's own texts (standard buttons, an edit's context menu) in Russian, before the first message.
  QTranslator qt_texts;
  if (qt_texts.load(QLocale(QLocale::Russian), QStringLiteral("qtbase"), QStringLiteral("_"),
                    QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    QApplication::installTranslator(&qt_texts);
  }

  const QString open_path = kadrion::PathToOpen(QApplication::arguments(), QDir::currentPath());
  QString problem;
  kadrion::SingleInstance instance(kadrion::SingleInstance::RuntimeFolder(&problem));
  if (instance.Claim(2000, open_path) == kadrion::SingleInstance::Role::kSecond) return 0;
  if (!instance.Listening()) {
    std::fprintf(stderr, "kadrion: a later start will not find this copy: %s\n",
                 qPrintable(problem + instance.Problem()));
  }
  // A runtime folder that someone else may enter is a warning sign, told to the user, not only to a
  // terminal nobody reads.
  if (!problem.isEmpty()) {
    QMessageBox::warning(nullptr, QStringLiteral("Кадрион"),
                         QStringLiteral("Нет личной папки для связи копий программы: %1\n\nПрограмма "
                                        "работает, но следующий запуск не найдёт эту копию.")
                             .arg(problem));
  }

  // Beside the executable when it runs portable, else in the user's data folder.
  const QString executable_folder = QApplication::applicationDirPath();
  const QString folder = kadrion::ChooseProgramFolder(kadrion::ReadFolderFacts(executable_folder));
  QString folder_problem;
  if (!kadrion::MakeProgramFolder(folder, &folder_problem))
    std::fprintf(stderr, "kadrion: %s\n", qPrintable(folder_problem));
  // The folder's own lock keeps a copy on another computer, or of another user, off the same files.
  kadrion::ProgramFolderLock folder_lock(folder);
  switch (folder_lock.Claim()) {
    case kadrion::ProgramFolderLock::State::kHeld:
      break;
    case kadrion::ProgramFolderLock::State::kTaken:
      QMessageBox::information(nullptr, QStringLiteral("Кадрион"), folder_lock.TakenMessage());
      return 0;
    case kadrion::ProgramFolderLock::State::kUnavailable:
      std::fprintf(stderr, "kadrion: the program folder is not locked: %s\n",
                   qPrintable(folder_lock.Problem()));
      break;
  }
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
