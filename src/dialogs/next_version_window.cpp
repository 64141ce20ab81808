#include "dialogs/next_version_window.h"

#include <QFileInfo>
#include <QTextBrowser>
#include <QUrl>

namespace kadrion {

NextVersionWindow::NextVersionWindow(const QString& page, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("TForm16"));
  setWindowTitle(QStringLiteral("Дальнейшие разработки"));
  setAccessibleName(windowTitle());
  setFixedSize(600, 386);
  browser_ = new QTextBrowser(this);
  browser_->setObjectName(QStringLiteral("WebBrowser1"));
  browser_->setAccessibleName(windowTitle());
  browser_->setGeometry(rect());
  // Links leave for the desktop's browser or mail program; the view shows only the local page.
  browser_->setOpenExternalLinks(true);
  if (QFileInfo::exists(page)) {
    browser_->setSource(QUrl::fromLocalFile(page));
  } else {
    // As a browser does, the view says which page it could not find.
    browser_->setPlainText(QStringLiteral("Страница «%1» не найдена.").arg(page));
  }
}

}  // namespace kadrion
