#pragma once

#include <string>
#include <string_view>

namespace kadrion {

// How the paths stored in an exported copy's database are read where the copy lies now. The export
// records the folder it was made for; a copy started from another folder (moved, or a stick mounted
// under another user's name) reads every path under that folder as lying under its own folder.
// Stored paths never change: the copy stays readable from a read-only disc and keeps working after
// the next move.
class PathMapping {
 public:
  // Maps nothing.
  PathMapping() = default;
  // Paths under `recorded` are read under `actual`. Maps nothing when either is not absolute,
  // `recorded` is the root folder, or both are the same folder. Trailing separators are ignored.
  PathMapping(std::string_view recorded, std::string_view actual);

  bool Maps() const { return !recorded_.empty(); }
  const std::string& Recorded() const { return recorded_; }
  const std::string& Actual() const { return actual_; }

  // Where the stored (UTF-8) path lies now: the path itself unless it is `recorded` or lies under it.
  std::string Apply(std::string_view path) const;

  bool operator==(const PathMapping&) const = default;

 private:
  std::string recorded_;
  std::string actual_;
};

}  // namespace kadrion
