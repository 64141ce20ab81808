#pragma once

#include <QString>
#include <optional>

namespace kadrion {

// Whether the desktop's Trash can take the file at `path`, by the freedesktop.org rules that
// QFile::moveToTrash follows: the trash under $XDG_DATA_HOME for a file on the home folder's file
// system or on the trash's own, otherwise ".Trash/<uid>" or ".Trash-<uid>" at the top of the file's
// file system, found there or made. False means the file can only be deleted for good.
bool HasTrash(const QString& path);

// Moves the file at `path` to the desktop's Trash; why it stays, or nothing when it went.
std::optional<QString> MoveToTrash(const QString& path);

}  // namespace kadrion
