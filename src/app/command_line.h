#pragma once

#include <QString>
#include <QStringList>

namespace kadrion {

// The folder or picture the program was started with (`kadrion ~/Pictures/Trip`, or the file
// manager's "Open with"): the first argument after the program's own name that is not an option
// and names something that exists, as an absolute, clean path; a relative path is taken from
// `working_folder`, a local file URL as its path. Empty when there is none.
QString PathToOpen(const QStringList& arguments, const QString& working_folder);

}  // namespace kadrion
