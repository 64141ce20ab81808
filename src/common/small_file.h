#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "common/file_handle.h"

namespace kadrion {

// A small file read whole, or why it was not.
struct SmallFile {
  std::string bytes;
  int error = 0;        // the errno of the failure, kNotRegularFile, or EFBIG past the cap; 0 when read
  std::string problem;  // the failure in Russian
  explicit operator bool() const { return error == 0; }
};

// Reads the regular file at `path` whole (opened as OpenRegularForReading opens it, from `folder`),
// refusing one larger than `cap` bytes, before or while it is read, with `too_large` as its problem.
SmallFile ReadSmallFile(const std::filesystem::path& path, std::uint64_t cap, std::string_view too_large,
                        Links links = Links::kFollow, int folder = AT_FDCWD);

// The options file, as its writer and the export read it: at most 16 MiB.
SmallFile ReadOptionsFileBytes(const std::filesystem::path& path);

}  // namespace kadrion
