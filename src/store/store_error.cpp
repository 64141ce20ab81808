#include "store/store_error.h"

namespace kadrion {
namespace {

std::string Message(StoreError::Kind kind, const std::filesystem::path& file,
                    std::optional<std::uint64_t> offset, const std::string& problem) {
  std::string message = file.string() + ": ";
  switch (kind) {
    case StoreError::Kind::kCannotOpen:
      message += "cannot be opened";
      break;
    case StoreError::Kind::kReadFailed:
      message += "reading failed";
      break;
    case StoreError::Kind::kDamaged:
      message += "damaged";
      break;
    case StoreError::Kind::kCannotWrite:
      message += "cannot be written";
      break;
    case StoreError::Kind::kWriteFailed:
      message += "writing failed";
      break;
    case StoreError::Kind::kReplaceFailed:
      message += "cannot be replaced";
      break;
  }
  if (offset) message += " at byte " + std::to_string(*offset);
  return message + ": " + problem;
}

}  // namespace

StoreError::StoreError(Kind kind, std::filesystem::path file, std::optional<std::uint64_t> offset,
                       std::string problem)
    : std::runtime_error(Message(kind, file, offset, problem)),
      kind_(kind),
      file_(std::move(file)),
      offset_(offset),
      problem_(std::move(problem)) {}

}  // namespace kadrion
