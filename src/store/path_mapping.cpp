#include "store/path_mapping.h"

#include <filesystem>

namespace kadrion {
namespace {

// The folder as one absolute, normalised path without a trailing separator; empty when it is not
// absolute.
std::string CleanFolder(std::string_view folder) {
  const std::filesystem::path path(folder);
  if (!path.is_absolute()) return {};
  std::string text = path.lexically_normal().string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

}  // namespace

PathMapping::PathMapping(std::string_view recorded, std::string_view actual) {
  std::string from = CleanFolder(recorded);
  std::string to = CleanFolder(actual);
  if (from.empty() || to.empty() || from == "/" || from == to) return;
  recorded_ = std::move(from);
  actual_ = std::move(to);
}

std::string PathMapping::Apply(std::string_view path) const {
  if (recorded_.empty() || !path.starts_with(recorded_)) return std::string(path);
  const std::string_view rest = path.substr(recorded_.size());
  if (!rest.empty() && rest.front() != '/')
    return std::string(path);  // "/media/STICK2" is not under "/media/STICK"
  return actual_ + std::string(rest);
}

}  // namespace kadrion
