// Runs one rewrite of the store and dies by SIGKILL just before its Nth call that changes the
// disk, for the crash test of rewrite_test.cpp.
//   rewrite_crash_child FOLDER KILL_AT BUFFER captions KEY NUMBER TITLE DATE DESCRIPTION
//   rewrite_crash_child FOLDER KILL_AT BUFFER delete KEY
//   rewrite_crash_child FOLDER KILL_AT BUFFER remove KEY NUMBER DELETE_FILE
//   rewrite_crash_child FOLDER KILL_AT BUFFER album NAME PICTURE_FOLDER INCLUDE_SUBFOLDERS
//   rewrite_crash_child FOLDER KILL_AT BUFFER moved KEY FROM TO [FROM TO ...]
// KILL_AT 0 never kills. A rewrite that completes prints "steps N" and exits with 0; a failure
// prints the error and exits with 3; wrong arguments exit with 2.

#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "store/album_builder.h"
#include "store/moved_pictures.h"
#include "store/store_rewrite.h"

namespace {

int Main(int argc, char** argv) {
  if (argc < 6) return 2;
  const std::filesystem::path folder = argv[1];
  const long kill_at = std::strtol(argv[2], nullptr, 10);
  kadrion::RewriteOptions options;
  options.buffer_size = static_cast<size_t>(std::strtoul(argv[3], nullptr, 10));
  long steps = 0;
  options.before_step = [&](kadrion::FileStep) {
    if (++steps == kill_at) ::raise(SIGKILL);
    return 0;
  };
  const std::string_view op = argv[4];
  auto number = [&](int i) { return static_cast<std::int32_t>(std::strtol(argv[i], nullptr, 10)); };
  try {
    if (op == "captions" && argc == 10) {
      const kadrion::Captions captions{argv[7], argv[8], argv[9]};
      const kadrion::SaveCaptionsResult result =
          kadrion::SaveCaptions(folder, number(5), number(6), captions, options);
      if (result.status == kadrion::SaveCaptionsStatus::kWriteFailed) {
        std::printf("%s\n", result.problem.c_str());
        return 3;
      }
    } else if (op == "delete" && argc == 6) {
      kadrion::DeleteAlbum(folder, number(5), options);
    } else if (op == "remove" && argc == 8) {
      kadrion::RemovePicture(folder, number(5), number(6), std::string_view(argv[7]) == "1", options);
    } else if (op == "album" && argc == 8) {
      kadrion::AddAlbum(folder / kadrion::kDatabaseFileName, argv[5], argv[6],
                        std::string_view(argv[7]) == "1", options);
    } else if (op == "moved" && argc >= 8 && argc % 2 == 0) {
      std::vector<kadrion::PathMove> moves;
      for (int i = 6; i + 1 < argc; i += 2) moves.push_back({argv[i], argv[i + 1]});
      kadrion::RewritePicturePaths(folder, moves, number(5), options);
    } else {
      return 2;
    }
  } catch (const std::exception& e) {
    std::printf("%s\n", e.what());
    return 3;
  }
  std::printf("steps %ld\n", steps);
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return Main(argc, argv); }
