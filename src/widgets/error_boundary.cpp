#include "widgets/error_boundary.h"

#include <utility>

#include "platform/user_dialogs.h"
#include "session/error_message.h"

namespace kadrion {

bool ErrorBoundary::FirstOfGroup() noexcept {
  if (grouped_ == 0) return true;
  return !std::exchange(group_told_, true);
}

void ErrorBoundary::Report(QWidget* parent, const std::exception_ptr& error) noexcept {
  if (IsOptionsWriteFailure(error) && !FirstOfGroup()) return;
  QString text;
  try {
    text = ErrorMessage(error, files_);
  } catch (...) {
    text = QStringLiteral("Команда не выполнена: не хватает памяти.");
  }
  Show(parent, text);
}

void ErrorBoundary::ReportProgramFolderWrite(QWidget* parent, const QString& detail) noexcept {
  if (!FirstOfGroup()) return;
  Show(parent, ProgramFolderWriteMessage(detail));
}

void ErrorBoundary::Show(QWidget* parent, const QString& text) noexcept {
  try {
    dialogs_.Information(parent, text);
  } catch (...) {
    // Nothing is left to tell the user with; the command has stopped all the same.
  }
}

}  // namespace kadrion
