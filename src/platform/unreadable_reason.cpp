#include "platform/unreadable_reason.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>

#include "common/file_handle.h"
#include "common/system_error_text.h"

namespace kadrion {

QString UnreadableReason(const QString& path) {
  // Opened without blocking, so that a FIFO put where a sound was is refused at once.
  const OpenedFile opened = OpenRegularForReading(QFile::encodeName(path).toStdString());
  if (opened) return {};
  if (opened.error == kNotRegularFile && S_ISDIR(opened.info.st_mode))
    return QString::fromStdString(SystemErrorText(EISDIR));
  return QString::fromStdString(SystemErrorText(opened.error));
}

}  // namespace kadrion
