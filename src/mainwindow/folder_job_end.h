#pragma once

#include <QString>
#include <QWidget>
#include <exception>
#include <mutex>
#include <optional>
#include <utility>

#include "platform/user_dialogs.h"
#include "widgets/error_boundary.h"

namespace kadrion {

// The end of a job that writes a folder (the export, the web album), on the interface thread: the
// report the job left in `shared` (taken under its lock) is said in the words of `text`; a
// `Refused` failure is said as it is; any other failure goes through the error boundary.
template <typename Refused, typename Shared, typename Text>
void SayFolderJobEnd(Shared& shared, std::exception_ptr error, UserDialogs& dialogs, ErrorBoundary& boundary,
                     QWidget* window, const Text& text) {
  decltype(shared.report) report;
  {
    std::lock_guard lock(shared.mutex);
    report = std::move(shared.report);
  }
  if (error) {
    try {
      std::rethrow_exception(error);
    } catch (const Refused& refused) {
      dialogs.Information(window, QString::fromStdString(refused.what()));
    } catch (...) {
      boundary.Report(window, std::current_exception());
    }
  } else if (report) {
    dialogs.Information(window, text(*report));
  }
}

}  // namespace kadrion
