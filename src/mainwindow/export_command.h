#pragma once

#include <QString>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>

#include "mainwindow/window_parts.h"
#include "store/album_export.h"
#include "widgets/progress_job.h"

class QProgressDialog;

namespace kadrion {

struct WindowTheme;

// The first lines of `lines` for a report, one a line, with how many more there are.
QString ListedLines(const std::vector<std::string>& lines);

// "Экспорт кадрионов": the wizard asks what and where, then the albums are copied off the
// user-interface thread under a progress dialog with a cancel button, and one message says how it
// went. No widget of its own but the progress dialog it shows.
class ExportCommand {
 public:
  ExportCommand(const MainWindowParts& parts, const WindowBands& bands, const WindowTheme& theme);
  ~ExportCommand();

  // Runs the wizard; when it ends with "Дальше", starts the export.
  void Run();
  // True while an export is copying.
  bool Running() const { return job_ && job_->Running(); }
  QProgressDialog* Progress() const { return job_ ? job_->Dialog() : nullptr; }

 private:
  // The wizard; the selection and folder, or none when cancelled.
  bool RunWizard(ExportSelection& selection, QString& folder);
  void Start(const ExportSelection& selection, const QString& folder);
  struct Shared;
  static void ShowProgress(Shared& shared, QProgressDialog& dialog);
  void Finish(Shared& shared, std::exception_ptr error);
  // The files the copy needs to start on its own from its folder.
  std::vector<std::filesystem::path> ProgramFiles() const;

  const kadrion::ProgramFiles& files_;
  UserDialogs& dialogs_;
  ErrorBoundary& boundary_;
  WindowBands bands_;
  const WindowTheme& theme_;

  // Shared with the copying thread.
  struct Shared {
    std::mutex mutex;
    ExportProgress progress;
    std::optional<ExportReport> report;
  };
  QString target_;
  std::unique_ptr<ProgressJob> job_;
};

}  // namespace kadrion
