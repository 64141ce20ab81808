#include "app/command_line.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace kadrion {

QString PathToOpen(const QStringList& arguments, const QString& working_folder) {
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    QString path = arguments[i];
    if (path.isEmpty() || path.startsWith('-')) continue;
    if (path.startsWith(QLatin1String("file:"))) {
      const QUrl url(path);
      if (!url.isValid() || !url.isLocalFile()) continue;
      path = url.toLocalFile();
    }
    path = QDir::cleanPath(QDir(working_folder).absoluteFilePath(path));
    if (QFileInfo::exists(path)) return path;
  }
  return {};
}

}  // namespace kadrion
