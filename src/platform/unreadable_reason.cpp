#include "platform/unreadable_reason.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>

#include "common/system_error_text.h"

namespace kadrion {

QString UnreadableReason(const QString& path) {
  // Non-blocking, so that a FIFO put where a sound was opens at once instead of waiting for a writer.
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return QString::fromStdString(SystemErrorText(errno));
  struct stat facts {};
  const bool is_file = ::fstat(fd, &facts) == 0 && S_ISREG(facts.st_mode);
  const int stat_error = errno;
  ::close(fd);
  if (is_file) return {};
  if (S_ISDIR(facts.st_mode)) return QString::fromStdString(SystemErrorText(EISDIR));
  return facts.st_mode != 0 ? QStringLiteral("это не обычный файл")
                            : QString::fromStdString(SystemErrorText(stat_error));
}

}  // namespace kadrion
