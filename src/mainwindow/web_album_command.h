#pragma once

#include <QString>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>

#include "mainwindow/window_parts.h"
#include "web/web_writer.h"
#include "widgets/progress_job.h"

class QProgressDialog;

namespace kadrion {

struct WindowTheme;

// "Веб-альбом": the dialog asks which albums, where and how; the web album is then written off the
// user-interface thread under the progress dialog the export uses, and one message says how it
// went, naming what could not be written.
class WebAlbumCommand {
 public:
  WebAlbumCommand(const MainWindowParts& parts, const WindowBands& bands, const WindowTheme& theme);
  ~WebAlbumCommand();

  // Runs the dialog; when it ends with "Сохранить", starts writing.
  void Run();
  bool Running() const { return job_ && job_->Running(); }
  QProgressDialog* Progress() const { return job_ ? job_->Dialog() : nullptr; }

 private:
  struct Shared {
    std::mutex mutex;
    WebProgress progress;
    std::optional<WebReport> report;
  };
  void Start(const std::vector<std::int32_t>& keys, const QString& folder, WebOptions web);
  static void ShowProgress(Shared& shared, QProgressDialog& dialog);
  void Finish(Shared& shared, std::exception_ptr error);

  const kadrion::ProgramFiles& files_;
  AlbumSession& session_;
  const OptionsInEffect& options_;
  UserDialogs& dialogs_;
  ErrorBoundary& boundary_;
  WindowBands bands_;
  const WindowTheme& theme_;
  QString target_;
  std::unique_ptr<ProgressJob> job_;
};

}  // namespace kadrion
