/*
 * Makes full-screen viewers on pictures of the session's open album and keeps weak pointers to
 * them. Make does the shared work: it checks the index against the picture count and reads the
 * slide-round option from the options file. It then gathers every dependency into ViewerParts,
 * opens the viewer on the picture, records it and announces it. OpenOnCell also remembers the
 * viewer for RaiseOpenViewer; OpenSlideShow does not, and starts the show instead.
 */
#include "app/viewer_launcher.h"

#include <QScreen>

#include "mainwindow/album_view.h"
#include "mainwindow/main_window.h"
#include "mainwindow/thumbnail_sheet.h"
#include "options/option_keys.h"
#include "options/options_file.h"
#include "session/album_session.h"
#include "session/program_files.h"
#include "viewer/navigation.h"
#include "viewer/viewer_window.h"
#include "widgets/error_boundary.h"

namespace kadrion {

ViewerLauncher::ViewerLauncher(const ProgramFiles& files, AlbumSession& session, CaptionFlow& flow,
                               const OptionsInEffect& options, UserDialogs& dialogs, ErrorBoundary& boundary,
                               DecodeService& decoder, MainWindow& window)
    : files_(files),
      session_(session),
      flow_(flow),
      options_(options),
      dialogs_(dialogs),
      boundary_(boundary),
      decoder_(decoder),
      window_(window) {}

ViewerLauncher::~ViewerLauncher() {
  // A viewer already destroyed leaves a null QPointer, and deleting null does nothing.
  for (const QPointer<ViewerWindow>& viewer : viewers_) delete viewer.data();
}

ViewerWindow* ViewerLauncher::Make(int index) {
  const int count = static_cast<int>(session_.Pictures().size());
  if (index < 0 || index >= count) return nullptr;
  // Drops pointers to destroyed viewers first, so the list does not grow with every opening.
  viewers_.erase(std::remove_if(viewers_.begin(), viewers_.end(),
                                [](const QPointer<ViewerWindow>& viewer) { return viewer.isNull(); }),
                 viewers_.end());
  // Keeps the default unless the read inside the boundary runs to its assignment.
  bool slide_round = kSlideRound.default_value;
  boundary_.Run(&window_, [&] {
    const OptionsFile options(files_.Options().toStdString());
    slide_round = Read(options, kSlideRound);
  });
  ThumbnailSheet* sheet = window_.Sheet();
  // The viewer shows the cell's small picture, or plays its animation, until it has its own.
  CellPictures cell{
      [sheet](int index) { return index < sheet->CellCount() ? sheet->CellImage(index) : QImage(); },
      [sheet](int index) { return sheet->CellAnimation(index); }};
  ViewerParts parts{files_,
                    session_,
                    flow_,
                    options_,
                    dialogs_,
                    boundary_,
                    decoder_,
                    window_.Theme(),
                    session_.AlbumHasBackground() ? window_.Album().BackgroundBitmap() : QImage(),
                    std::move(cell),
                    slide_round};
  auto* viewer = new ViewerWindow(std::move(parts));
  // Sized to the main window's screen before Open, so the viewer opens at its full-screen size.
  if (QScreen* screen = window_.screen()) viewer->setGeometry(screen->availableGeometry());
  viewer->Open(index);
  viewers_.emplace_back(viewer);
  emit ViewerOpened(viewer);
  return viewer;
}

ViewerWindow* ViewerLauncher::OpenOnCell(int index) {
  ViewerWindow* viewer = Make(index);
  if (viewer == nullptr) return nullptr;
  open_viewer_ = viewer;
  viewer->showMaximized();
  return viewer;
}

ViewerWindow* ViewerLauncher::OpenSlideShow() {
  const std::optional<int> index =
      OpeningIndex(session_.SelectedIndex(), static_cast<int>(session_.Pictures().size()));
  // No opening index means no viewer is made.
  if (!index) return nullptr;
  ViewerWindow* viewer = Make(*index);
  if (viewer == nullptr) return nullptr;
  viewer->showMaximized();
  // The show is started only after the window is shown.
  viewer->ToggleSlideShow();
  return viewer;
}

void ViewerLauncher::RaiseOpenViewer() {
  if (open_viewer_.isNull()) return;
  // A minimized viewer is restored maximized before it is raised and activated.
  if (open_viewer_->isMinimized()) open_viewer_->showMaximized();
  open_viewer_->raise();
  open_viewer_->activateWindow();
}

}  // namespace kadrion
