#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

#include "common/atomic_replace.h"

namespace kadrion {

// A database that cannot be read: it cannot be opened, reading it failed, or its bytes do
// not make a sound database; or, when the store is rewritten, one that cannot be changed.
// what() is one line in Russian for the user, naming the file, the byte where it applies and the
// problem, for example "/home/u/Kadrion/Photos.dat: файл повреждён на байте 5424: длина
// заголовка 300 у записи на байте 5160 вне пределов 0..255".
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

// The store's error for a replacement of the database that did not happen.
StoreError StoreErrorOf(const ReplaceError& error);

}  // namespace kadrion
