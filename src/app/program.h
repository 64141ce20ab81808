#pragma once

#include <QObject>
#include <QString>
#include <memory>

#include "session/album_session.h"
#include "session/caption_flow.h"
#include "session/options_in_effect.h"
#include "session/pending_captions.h"
#include "session/program_files.h"

namespace kadrion {

class DecodeService;
class ErrorBoundary;
class MediaPlayer;
class MainWindow;
class SplashAwareDialogs;
class SplashWindow;
class TrayIcon;
class UserDialogs;
class ViewerLauncher;

// The players of the album's music and of the pictures' sounds; none: Qt's own.
struct MediaPlayers {
  MediaPlayer* music = nullptr;
  MediaPlayer* sounds = nullptr;
};

// The whole program on one program folder: its files, the dialogs seam, the session and the
// windows, made once and connected here. Two programs in one process share nothing.
class Program : public QObject {
  Q_OBJECT

 public:
  // `dialogs` answers the program's questions; none: Qt's own dialogs. `tray` is the icon in the
  // notification area; none: Qt's own.
  explicit Program(const QString& program_folder, UserDialogs* dialogs = nullptr, MediaPlayers players = {},
                   TrayIcon* tray = nullptr)
      : Program(ProgramFiles(program_folder), dialogs, players, tray) {}
  // The same with the shipped files in a folder of their own (an installed program).
  Program(ProgramFiles files, UserDialogs* dialogs, MediaPlayers players, TrayIcon* tray = nullptr);
  ~Program() override;

  // Puts the Russian texts of Qt's own dialogs in place and shows the splash, which shows the
  // main window.
  void Start();

  const ProgramFiles& Files() const { return files_; }
  AlbumSession& Session() { return session_; }
  PendingCaptions& Captions() { return captions_; }
  CaptionFlow& Flow() { return flow_; }
  const OptionsInEffect& Options() const { return options_; }
  UserDialogs& Dialogs();
  ErrorBoundary& Boundary() { return *boundary_; }
  DecodeService& Decoder() { return *decoder_; }
  MainWindow& Window() { return *window_; }
  ViewerLauncher& Viewers() { return *viewers_; }

 public slots:
  // A later start of the program asked this one to come forward.
  void RestoreRequested();
  // The program was started with, or a later start was given, a folder or picture: the add-album
  // dialog opens with it filled in, once the main window is up.
  void OpenRequested(const QString& path);
  // A signal or the session manager's logout: the main window closes as its close button does.
  void CloseRequested();

 signals:
  // The main window has closed and stored what it keeps.
  void Finished();

 private:
  // The first showing's checks of the program folder: the database version and the default cover.
  void PrepareProgramFolder();
  void OpenNow(const QString& path);

  ProgramFiles files_;
  // Why the rollback of an interrupted change of the database at the start failed; told once the
  // window shows.
  QString rollback_problem_;
  std::unique_ptr<UserDialogs> own_dialogs_;
  // Every box goes through this one, which closes the splash first.
  std::unique_ptr<SplashAwareDialogs> dialogs_;
  std::unique_ptr<MediaPlayer> own_music_;
  std::unique_ptr<MediaPlayer> own_sounds_;
  std::unique_ptr<TrayIcon> own_tray_;
  std::unique_ptr<ErrorBoundary> boundary_;
  // Declared before the windows, whose clients it outlives.
  std::unique_ptr<DecodeService> decoder_;
  AlbumSession session_;
  PendingCaptions captions_;
  OptionsInEffect options_;
  CaptionFlow flow_{files_, session_, options_};
  std::unique_ptr<MainWindow> window_;
  // Declared after the main window: the viewers go first.
  std::unique_ptr<ViewerLauncher> viewers_;
  std::unique_ptr<SplashWindow> splash_;
  bool main_ready_ = false;      // the main window's first showing is done; stays set
  QString path_to_open_;         // given before the main window was up
  QString last_chooser_folder_;  // where the file chooser last chose files; empty before that
};

}  // namespace kadrion
