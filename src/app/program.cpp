#include "app/program.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QTranslator>

#include "app/splash_aware_dialogs.h"
#include "app/splash_window.h"
#include "app/viewer_launcher.h"
#include "assets/asset_path.h"
#include "dialogs/folder_chooser.h"
#include "mainwindow/caption_panel.h"
#include "mainwindow/error_boundary.h"
#include "mainwindow/main_window.h"
#include "options/option_keys.h"
#include "options/options_file.h"
#include "picture/decode_service.h"
#include "picture/thumbnail_cache.h"
#include "platform/media_player.h"
#include "platform/user_dialogs.h"

namespace kadrion {
namespace {

std::optional<QString> ChooseFolder(QWidget* parent, const QString& start) {
  FolderChooser chooser(parent);
  if (!start.isEmpty()) chooser.SelectFolder(start);
  if (chooser.exec() != QDialog::Accepted) return std::nullopt;
  return chooser.Path();
}

}  // namespace

Program::Program(const QString& program_folder, UserDialogs* dialogs, MediaPlayers players)
    : files_(program_folder) {
  if (!dialogs) {
    own_dialogs_ = std::make_unique<QtUserDialogs>(&ChooseFolder);
    dialogs = own_dialogs_.get();
  }
  if (!players.music) {
    own_music_ = std::make_unique<QtMediaPlayer>();
    players.music = own_music_.get();
  }
  if (!players.sounds) {
    own_sounds_ = std::make_unique<QtMediaPlayer>();
    players.sounds = own_sounds_.get();
  }
  dialogs_ = std::make_unique<SplashAwareDialogs>(*dialogs);
  boundary_ = std::make_unique<ErrorBoundary>(*dialogs_, files_);
  decoder_ = std::make_unique<DecodeService>();
  decoder_->SetThumbnailFolder(ThumbnailCache::DefaultFolder());
  window_ =
      std::make_unique<MainWindow>(MainWindowParts{files_, session_, captions_, options_, *dialogs_,
                                                   *boundary_, *decoder_, *players.music, *players.sounds});
  connect(window_.get(), &MainWindow::FirstShowing, this, &Program::PrepareProgramFolder);
  connect(window_.get(), &MainWindow::FirstShowFinished, this, [this] { main_ready_ = true; });
  connect(window_.get(), &MainWindow::Closed, this, &Program::Finished);
  viewers_ = std::make_unique<ViewerLauncher>(files_, session_, options_, *dialogs_, *boundary_, *decoder_,
                                              *window_);
  connect(window_.get(), &MainWindow::ViewerWanted, viewers_.get(),
          [this](int cell) { boundary_->Run(window_.get(), [&] { viewers_->OpenOnCell(cell); }); });
  connect(window_.get(), &MainWindow::SlideShowWanted, viewers_.get(),
          [this] { boundary_->Run(window_.get(), [&] { viewers_->OpenSlideShow(); }); });
  MediaPlayer* sounds = players.sounds;
  connect(viewers_.get(), &ViewerLauncher::ViewerOpened, this, [this, sounds](ViewerWindow* viewer) {
    connect(viewer, &ViewerWindow::CaptionsStored, this, &Program::CaptionsStoredInViewer);
    // The viewer's pictures play their sounds on the player of the pictures' sounds.
    connect(viewer, &ViewerWindow::PictureSoundWanted, this,
            [sounds](const QString& file) { sounds->Play(file); });
    connect(viewer, &ViewerWindow::PictureSoundStopped, this, [sounds] { sounds->Close(); });
  });
}

void Program::CaptionsStoredInViewer(int key, int number) {
  // The caption panel shows the texts just stored when it shows that picture unedited.
  if (captions_.AlbumKey() != key || captions_.PictureNumber() != number || captions_.CaptionsDirty()) return;
  for (const SessionPicture& picture : session_.Pictures()) {
    if (picture.PictureNumber == number) window_->Captions()->LoadPicture(key, number, picture.path);
  }
}

Program::~Program() = default;

UserDialogs& Program::Dialogs() { return *dialogs_; }

void Program::Start() {
  translator_ = std::make_unique<QTranslator>();
  if (translator_->load(QLocale(QLocale::Russian), QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    QApplication::installTranslator(translator_.get());
  }
  splash_ = std::make_unique<SplashWindow>([this] { window_->show(); }, main_ready_);
  dialogs_->SetSplash(splash_.get());
  splash_->setCursor(Qt::WaitCursor);
  splash_->show();
  splash_->unsetCursor();
}

void Program::RestoreRequested() {
  window_->RestoreAndRaise();
  viewers_->RaiseOpenViewer();
}

void Program::PrepareProgramFolder() {
  const bool options_existed = QFileInfo::exists(files_.Options());
  CheckDatabaseVersion(options_existed);
  WriteDefaultCover();
}

void Program::CheckDatabaseVersion(bool options_existed) {
  const OptionsFile options(files_.Options().toStdString());
  const std::string version = Read(options, kVersion);
  if (version == kCurrentVersion) return;
  if (version == kVersion.default_value) {
    if (!options_existed) return;
    dialogs_->Information(window_.get(), QStringLiteral("Требуется обновление базы"));
  } else {
    dialogs_->Information(window_.get(), QStringLiteral("Несоответствие версии базы"));
  }
  boundary_->Run(window_.get(), [&] {
    OptionsFile file(files_.Options().toStdString());
    Write(file, kVersion, kCurrentVersion);
  });
}

void Program::WriteDefaultCover() {
  const QString path = files_.DefaultCover();
  if (QFileInfo::exists(path)) return;
  QFile cover_source(AssetPath("obl.jpg"));
  QFile cover(path);
  if (!cover_source.open(QIODevice::ReadOnly)) return;
  const QByteArray bytes = cover_source.readAll();
  if (!cover.open(QIODevice::WriteOnly) || cover.write(bytes) != bytes.size() || !cover.flush()) {
    cover.remove();
    boundary_->ReportProgramFolderWrite(window_.get(),
                                        QStringLiteral("%1: %2").arg(path, cover.errorString()));
  }
}

}  // namespace kadrion
