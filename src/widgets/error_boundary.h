#pragma once

#include <QString>
#include <exception>
#include <utility>

class QWidget;

namespace kadrion {

class ProgramFiles;
class UserDialogs;

// Every command of the windows runs through here: whatever the store, the options file or the
// picture layer throws becomes one message naming the file and the problem, and no exception
// leaves a Qt slot. A failed write in the program folder is told once a run; the program goes on
// with what it has in memory.
class ErrorBoundary {
 public:
  ErrorBoundary(UserDialogs& dialogs, const ProgramFiles& files) : dialogs_(dialogs), files_(files) {}

  // Runs `command`; true when it ran to its end.
  template <typename Command>
  bool Run(QWidget* parent, Command&& command) noexcept {
    try {
      std::forward<Command>(command)();
      return true;
    } catch (...) {
      Report(parent, std::current_exception());
      return false;
    }
  }

  void Report(QWidget* parent, const std::exception_ptr& error) noexcept;
  // A file of the program folder could not be written (`detail`: which and why).
  void ReportProgramFolderWrite(QWidget* parent, const QString& detail) noexcept;

 private:
  void Show(QWidget* parent, const QString& text) noexcept;

  UserDialogs& dialogs_;
  const ProgramFiles& files_;
  bool program_folder_write_reported_ = false;
};

}  // namespace kadrion
