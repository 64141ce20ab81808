#pragma once

#include <QString>
#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "mainwindow/window_parts.h"
#include "store/moved_pictures.h"
#include "widgets/progress_job.h"

class QProgressDialog;

namespace kadrion {

struct WindowTheme;

// "Найти перемещённые картинки…": the folder chooser asks where the pictures are now; the open
// album's missing pictures (and other albums' under the same folders) are looked for there off the
// user-interface thread, under a progress dialog with "Отмена"; one question asks whether to fix
// the paths (with a tick for the other albums), the store is rewritten once, and the album is
// shown again with the pictures found. No widget of its own but the progress dialog it shows.
class MovedPicturesCommand {
 public:
  // `redisplay` shows the open album again.
  MovedPicturesCommand(const MainWindowParts& parts, const WindowBands& bands, const WindowTheme& theme,
                       std::function<void()> redisplay);
  ~MovedPicturesCommand();

  void Run();
  // True while the folder is being searched.
  bool Running() const { return job_ && job_->Running(); }
  QProgressDialog* Progress() const { return job_ ? job_->Dialog() : nullptr; }

 private:
  void Start(const QString& folder);
  struct Shared;
  void Finish(Shared& shared, std::exception_ptr error);
  void Fix(const MissingPictures& missing, const MovedSearch& search);

  const kadrion::ProgramFiles& files_;
  AlbumSession& session_;
  CaptionFlow& flow_;
  UserDialogs& dialogs_;
  ErrorBoundary& boundary_;
  WindowBands bands_;
  const WindowTheme& theme_;
  std::function<void()> redisplay_;

  // Shared with the searching thread.
  struct Shared {
    std::mutex mutex;
    std::atomic<std::size_t> folders{0};
    std::optional<MissingPictures> missing;
    std::optional<MovedSearch> search;
  };
  int key_ = 0;
  std::unique_ptr<ProgressJob> job_;
};

}  // namespace kadrion
