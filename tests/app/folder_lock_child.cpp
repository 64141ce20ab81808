// Takes the program-folder lock on the folder given as its argument, prints "held", "taken" or
// "unavailable", and keeps the lock until its standard input closes or it is killed.
#include <unistd.h>

#include <QCoreApplication>
#include <cstdio>

#include "app/single_instance.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc != 2) return 2;
  kadrion::ProgramFolderLock lock(QString::fromLocal8Bit(argv[1]));
  switch (lock.Claim()) {
    case kadrion::ProgramFolderLock::State::kHeld:
      std::puts("held");
      break;
    case kadrion::ProgramFolderLock::State::kTaken:
      std::puts("taken");
      break;
    case kadrion::ProgramFolderLock::State::kUnavailable:
      std::puts("unavailable");
      break;
  }
  std::fflush(stdout);
  char byte;
  while (::read(STDIN_FILENO, &byte, 1) > 0) {
  }
  return 0;
}
