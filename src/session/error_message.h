#pragma once

#include <QString>
#include <exception>
#include <string>

#include "common/picture_failure.h"

namespace kadrion {

class ProgramFiles;

// The one message the user reads for a failure of the store, the options file or the picture
// layer: Russian, naming the file and the problem.
QString ErrorMessage(const std::exception_ptr& error, const ProgramFiles& files);

// Why the picture file at `path` cannot be shown, in Russian: the one wording of every reason the
// picture layer gives (an empty text for no failure).
QString PictureFailureMessage(const QString& path, const PictureFailure& failure);

// A file of the program folder (the options, the default cover) could not be written.
QString ProgramFolderWriteMessage(const QString& detail);

// Whether the failure is a write to the options file, which the program outlives with what it has
// in memory.
bool IsOptionsWriteFailure(const std::exception_ptr& error);

}  // namespace kadrion
