#pragma once

#include <string>
#include <string_view>

namespace kadrion {

// The names of files as the program has always told them apart. A path's text is UTF-8 here; the
// QString forms are in path_text_qt.h.

// The last three characters of a path (the whole path when shorter): the program's only notion of
// a file's type. Callers compare it without regard to letter case; see IsExtension.
std::string ExtensionOf(std::string_view path);

// True when ExtensionOf(path) equals `extension` (three ASCII letters), ignoring case.
bool IsExtension(std::string_view path, std::string_view extension);

// The part of a path after its last separator ('/' here, and '\' as in paths written on
// Windows); the whole path when it has none.
std::string NameOf(std::string_view path);

}  // namespace kadrion
