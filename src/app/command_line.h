#pragma once

#include <QString>
#include <QStringList>
#include <chrono>

namespace kadrion {

// The folder or picture the program was started with (`kadrion ~/Pictures/Trip`, or the file
// manager's "Open with"): the first argument after the program's own name that is not an option
// and names something that exists, as an absolute, clean path; a relative path is taken from
// `working_folder`, a local file URL as its path. Empty when there is none. The disks are given
// `patience` in all to say what exists; a path whose disk has not answered by then is taken as it
// stands (a network disk that went away must not hold the start).
QString PathToOpen(const QStringList& arguments, const QString& working_folder,
                   std::chrono::milliseconds patience = std::chrono::seconds(2));

}  // namespace kadrion
