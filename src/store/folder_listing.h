#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kadrion {

// Orders two file names as a file manager shows them: letters without regard to case and in
// their alphabet's order (Ё beside Е), runs of ASCII digits by their value ("2.jpg" before
// "10.jpg"). Names that this leaves equal ("a.jpg"
// and "A.jpg", "01" and "1") are ordered by their bytes, so the order is total and the same on
// every run. Gives a negative number, zero (only for equal names) or a positive number.
int CompareFileNames(std::string_view a, std::string_view b);

// CompareFileNames(a, b) < 0, for sorting.
inline bool FileNameLess(std::string_view a, std::string_view b) { return CompareFileNames(a, b) < 0; }

// One entry of a folder listing.
struct FolderItem {
  std::string name;
  // The entry is a folder, or a symbolic link that leads to one.
  bool folder = false;
  // A folder that a scan of sub-folders goes into: a real folder (not a link) whose name does
  // not start with a dot.
  bool enterable = false;

  bool operator==(const FolderItem&) const = default;
};

// The entries of `folder` ("." and ".." left out) in CompareFileNames order. Hidden entries are
// listed too; FolderItem::enterable tells which folders may be entered. A folder that does not
// exist or cannot be read lists nothing, and a listing that fails part way ends there.
std::vector<FolderItem> ListFolder(const std::filesystem::path& folder);

}  // namespace kadrion
