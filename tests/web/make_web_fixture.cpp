// Lays out the program folder of web_fixture.h for the browser test: make_web_fixture FOLDER COUNT.
#include <cstdlib>

#include "web/web_fixture.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  kadrion::web_fixture::MakeProgramFolder(QString::fromLocal8Bit(argv[1]), std::atoi(argv[2]));
  return 0;
}
