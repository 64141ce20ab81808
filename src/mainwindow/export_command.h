#pragma once

#include <QString>
#include <atomic>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>

#include "mainwindow/window_parts.h"
#include "store/album_export.h"

class QObject;
class QProgressDialog;
class QThread;
class QTimer;

namespace kadrion {

struct WindowTheme;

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
  bool Running() const { return thread_ != nullptr; }
  QProgressDialog* Progress() const { return progress_dialog_.get(); }

 private:
  // The wizard; the selection and folder, or none when cancelled.
  bool RunWizard(ExportSelection& selection, QString& folder);
  void Start(const ExportSelection& selection, const QString& folder);
  void ShowProgress();
  void Finish();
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
    std::atomic<bool> cancel{false};
    std::optional<ExportReport> report;
    std::exception_ptr error;
  };
  std::shared_ptr<Shared> shared_;
  QString target_;
  QThread* thread_ = nullptr;
  std::unique_ptr<QProgressDialog> progress_dialog_;
  std::unique_ptr<QTimer> poll_;
};

}  // namespace kadrion
