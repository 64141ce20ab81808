#include "widgets/error_boundary.h"

#include "platform/user_dialogs.h"
#include "session/error_message.h"

namespace kadrion {

void ErrorBoundary::Report(QWidget* parent, const std::exception_ptr& error) noexcept {
  if (IsOptionsWriteFailure(error)) {
    if (program_folder_write_reported_) return;
    program_folder_write_reported_ = true;
  }
  QString text;
  try {
    text = ErrorMessage(error, files_);
  } catch (...) {
    text = QStringLiteral("Команда не выполнена: не хватает памяти.");
  }
  Show(parent, text);
}

void ErrorBoundary::ReportProgramFolderWrite(QWidget* parent, const QString& detail) noexcept {
  if (program_folder_write_reported_) return;
  program_folder_write_reported_ = true;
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
