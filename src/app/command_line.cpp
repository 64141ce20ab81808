#include "app/command_line.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include "common/off_thread.h"

namespace kadrion {
namespace {

// Whether `path` names something, asked on a thread of its own so that a disk that does not answer
// cannot hold the start: unanswered by `deadline`, it is taken as there (the running copy looks at
// it again, off its interface thread, before it uses it).
bool ThereBy(const QString& path, std::chrono::steady_clock::time_point deadline) {
  return AnswerBy(deadline, [path] { return QFileInfo::exists(path); }).value_or(true);
}

}  // namespace

QString PathToOpen(const QStringList& arguments, const QString& working_folder,
                   std::chrono::milliseconds patience) {
  const auto deadline = std::chrono::steady_clock::now() + patience;
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    QString path = arguments[i];
    if (path.isEmpty() || path.startsWith('-')) continue;
    if (path.startsWith(QLatin1String("file:"))) {
      const QUrl url(path);
      if (!url.isValid() || !url.isLocalFile()) continue;
      path = url.toLocalFile();
    }
    path = QDir::cleanPath(QDir(working_folder).absoluteFilePath(path));
    if (ThereBy(path, deadline)) return path;
  }
  return {};
}

}  // namespace kadrion
