#include "store/store_error.h"

namespace kadrion {
namespace {

std::string Message(StoreError::Kind kind, const std::filesystem::path& file,
                    std::optional<std::uint64_t> offset, const std::string& problem) {
  std::string message = file.string() + ": ";
  switch (kind) {
    case StoreError::Kind::kCannotOpen:
      message += "файл не открывается";
      break;
    case StoreError::Kind::kReadFailed:
      message += "файл не читается";
      break;
    case StoreError::Kind::kDamaged:
      message += "файл повреждён";
      break;
    case StoreError::Kind::kCannotWrite:
      message += "файл нельзя изменить";
      break;
    case StoreError::Kind::kWriteFailed:
      message += "запись не удалась";
      break;
    case StoreError::Kind::kReplaceFailed:
      message += "файл не удалось заменить";
      break;
  }
  if (offset) message += " на байте " + std::to_string(*offset);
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

StoreError StoreErrorOf(const ReplaceError& error) {
  switch (error.kind()) {
    case ReplaceError::Kind::kRefused:
    case ReplaceError::Kind::kCannotCreate:
      return StoreError(StoreError::Kind::kCannotWrite, error.file(), std::nullopt, error.problem());
    case ReplaceError::Kind::kWriteFailed:
    case ReplaceError::Kind::kSyncFailed:
      return StoreError(StoreError::Kind::kWriteFailed, error.file(), error.written(), error.problem());
    case ReplaceError::Kind::kReplaceFailed:
      break;
  }
  return StoreError(StoreError::Kind::kReplaceFailed, error.file(), std::nullopt, error.problem());
}

}  // namespace kadrion
