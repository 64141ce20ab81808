#include "common/small_file.h"

#include <unistd.h>

#include <cerrno>
#include <vector>

#include "common/system_error_text.h"

namespace kadrion {

SmallFile ReadSmallFile(const std::filesystem::path& path, std::uint64_t cap, std::string_view too_large,
                        Links links, int folder) {
  SmallFile file;
  const auto failed = [&file](int error, std::string problem) {
    file.bytes.clear();
    file.error = error;
    file.problem = std::move(problem);
    return file;
  };
  const OpenedFile opened = OpenRegularForReading(path, links, folder);
  if (!opened) return failed(opened.error, SystemErrorText(opened.error));
  if (static_cast<std::uint64_t>(opened.info.st_size) > cap) return failed(EFBIG, std::string(too_large));
  std::vector<char> buffer(64 * 1024);
  for (;;) {
    const ssize_t got = ::read(opened.file.get(), buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return failed(errno, SystemErrorText(errno));
    if (got == 0) break;
    // A file that grows while it is read is held to the cap all the same.
    if (file.bytes.size() + static_cast<std::size_t>(got) > cap) return failed(EFBIG, std::string(too_large));
    file.bytes.append(buffer.data(), static_cast<std::size_t>(got));
  }
  return file;
}

SmallFile ReadOptionsFileBytes(const std::filesystem::path& path) {
  return ReadSmallFile(path, std::uint64_t{16} << 20, "файл слишком велик для файла настроек");
}

}  // namespace kadrion
