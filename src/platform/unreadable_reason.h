#pragma once

#include <QString>

namespace kadrion {

// Why the file at `path` cannot be read, in the user's words; empty when it can. The file is opened
// and closed again without waiting on a FIFO or a device, which are refused as not files. Touches
// the disk: call it off the interface thread.
QString UnreadableReason(const QString& path);

}  // namespace kadrion
