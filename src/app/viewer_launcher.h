#pragma once

#include <QObject>
#include <QPointer>
#include <vector>

#include "viewer/viewer_window.h"

namespace kadrion {

class AlbumSession;
class CaptionFlow;
class DecodeService;
class ErrorBoundary;
class MainWindow;
class ProgramFiles;
class UserDialogs;
struct OptionsInEffect;

// Opens the full-screen viewer over the main window's open album: on a double-clicked cell, or on
// the selected cell with the slide show running. Each opening makes a new viewer, destroyed when it
// is closed; the one opened last by a double click is OpenViewerWindow.
class ViewerLauncher : public QObject {
  Q_OBJECT

 public:
  ViewerLauncher(const ProgramFiles& files, AlbumSession& session, CaptionFlow& flow,
                 const OptionsInEffect& options, UserDialogs& dialogs, ErrorBoundary& boundary,
                 DecodeService& decoder, MainWindow& window);
  // Closes the viewers still open.
  ~ViewerLauncher() override;

  // A double click on cell `index`: a viewer on it, which becomes OpenViewerWindow.
  ViewerWindow* OpenOnCell(int index);
  // The slide-show button: a viewer on the selected cell (the first when none is selected) with the
  // show started at once. None for an album without pictures.
  ViewerWindow* OpenSlideShow();

  // The viewer opened last by a double click and still open, or none.
  ViewerWindow* OpenViewerWindow() const { return open_viewer_; }
  // The program was asked to come forward: that viewer comes to the front too.
  void RaiseOpenViewer();

 signals:
  // A viewer was made; whoever plays the sounds connects to it.
  void ViewerOpened(ViewerWindow* viewer);

 private:
  ViewerWindow* Make(int index);

  const ProgramFiles& files_;
  AlbumSession& session_;
  CaptionFlow& flow_;
  const OptionsInEffect& options_;
  UserDialogs& dialogs_;
  ErrorBoundary& boundary_;
  DecodeService& decoder_;
  MainWindow& window_;
  QPointer<ViewerWindow> open_viewer_;
  std::vector<QPointer<ViewerWindow>> viewers_;
};

}  // namespace kadrion
