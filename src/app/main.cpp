#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <cstdio>

#include "app/single_instance.h"
#include "app/splash_aware_dialogs.h"
#include "app/splash_window.h"
#include "mainwindow/main_window.h"
#include "platform/user_dialogs.h"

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

  QTranslator translator;
  if (translator.load(QLocale(QLocale::Russian), QStringLiteral("qtbase"), QStringLiteral("_"),
                      QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    QApplication::installTranslator(&translator);
  }

  kadrion::QtUserDialogs qt_dialogs;
  kadrion::SplashAwareDialogs dialogs(qt_dialogs);
  kadrion::MainWindow window(QApplication::applicationDirPath(), dialogs);
  QObject::connect(&instance, &kadrion::SingleInstance::RestoreRequested, &window,
                   &kadrion::MainWindow::RestoreAndRaise);
  QObject::connect(&window, &kadrion::MainWindow::Closed, &app, &QApplication::quit);

  bool main_ready = false;
  QObject::connect(&window, &kadrion::MainWindow::FirstShowFinished, [&main_ready] { main_ready = true; });
  kadrion::SplashWindow splash([&window] { window.show(); }, main_ready);
  dialogs.SetSplash(&splash);
  splash.setCursor(Qt::WaitCursor);
  splash.show();
  splash.unsetCursor();
  return QApplication::exec();
}
