#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

namespace kadrion {

// A database that cannot be read: it cannot be opened, reading it failed, or its bytes do
// not make a sound database; or, when the store is rewritten, one that cannot be changed.
// what() is one line for the user, for example
// "/home/u/Kadrion/Photos.dat: damaged at byte 5424: the title length 300 is outside 0..255".
class StoreError : public std::runtime_error {
 public:
  enum class Kind {
    kCannotOpen,
    kReadFailed,
    kDamaged,
    kCannotWrite,    // the database is read-only, or its working copy cannot be created
    kWriteFailed,    // writing the working copy failed (no space left, input/output error)
    kReplaceFailed,  // the complete working copy could not take the place of the database
  };

  StoreError(Kind kind, std::filesystem::path file, std::optional<std::uint64_t> offset, std::string problem);

  Kind kind() const { return kind_; }
  const std::filesystem::path& file() const { return file_; }
  // The byte where the damage or failure was met; none when the file could not be opened.
  std::optional<std::uint64_t> offset() const { return offset_; }
  // What is wrong, without the file name and the offset.
  const std::string& problem() const { return problem_; }

 private:
  Kind kind_;
  std::filesystem::path file_;
  std::optional<std::uint64_t> offset_;
  std::string problem_;
};

}  // namespace kadrion
