#pragma once

#include <QDialog>
#include <QString>

class QTextBrowser;

namespace kadrion {

// "Дальнейшие разработки" (TForm16): the page "nextversion.htm" of the program folder, filling the
// window. A missing page is named in the view, as a browser names it.
class NextVersionWindow : public QDialog {
  Q_OBJECT

 public:
  explicit NextVersionWindow(const QString& page, QWidget* parent = nullptr);

  QTextBrowser* Browser() const { return browser_; }

 private:
  QTextBrowser* browser_ = nullptr;
};

}  // namespace kadrion
