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
// leaves a Qt slot. A failed write in the program folder is told by each command it stops, as any
// other failure; the program goes on with what it has in memory.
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

  // While one lives, a failed write in the program folder is told once: one operation that writes
  // several files there (the start) says so once, not for every file.
  class OneReport {
   public:
    explicit OneReport(ErrorBoundary& boundary) : boundary_(boundary) { ++boundary_.grouped_; }
    ~OneReport() {
      if (--boundary_.grouped_ == 0) boundary_.group_told_ = false;
    }
    OneReport(const OneReport&) = delete;
    OneReport& operator=(const OneReport&) = delete;

   private:
    ErrorBoundary& boundary_;
  };

  void Report(QWidget* parent, const std::exception_ptr& error) noexcept;
  // A file of the program folder could not be written (`detail`: which and why).
  void ReportProgramFolderWrite(QWidget* parent, const QString& detail) noexcept;

 private:
  void Show(QWidget* parent, const QString& text) noexcept;
  // False when a OneReport has already told a failed write in the program folder.
  bool FirstOfGroup() noexcept;

  UserDialogs& dialogs_;
  const ProgramFiles& files_;
  int grouped_ = 0;
  bool group_told_ = false;
};

}  // namespace kadrion
