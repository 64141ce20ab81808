#include "app/program.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QScreen>
#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

#include "app/splash_aware_dialogs.h"
#include "app/splash_window.h"
#include "app/viewer_launcher.h"
#include "assets/asset_path.h"
#include "common/atomic_replace.h"
#include "common/off_thread.h"
#include "common/small_file.h"
#include "dialogs/file_chooser_dialog.h"
#include "dialogs/folder_chooser.h"
#include "dialogs/picture_preview.h"
#include "mainwindow/album_view.h"
#include "mainwindow/caption_panel.h"
#include "mainwindow/main_window.h"
#include "mainwindow/sound_control.h"
#include "options/option_keys.h"
#include "options/options_file.h"
#include "picture/decode_service.h"
#include "picture/thumbnail_cache.h"
#include "platform/media_player.h"
#include "platform/tray_icon.h"
#include "platform/user_dialogs.h"
#include "session/program_folder.h"
#include "store/rollback_journal.h"
#include "widgets/error_boundary.h"
#include "widgets/themed_dialog.h"
#include "widgets/wait_off_thread.h"

namespace kadrion {
namespace {

// The fewest threads of Qt's global pool (see the constructor).
constexpr int kQtPoolThreads = 8;
// A default cover larger than this is the user's own picture, not the program's: it is not looked at.
constexpr std::uint64_t kMaxDefaultCoverBytes = 16 << 20;

// Whether `bytes` are a JPEG cut short: one that a power cut left partly written (or whose size ran
// ahead of its bytes) decodes all the same, grey at the bottom, so it is told by its missing end
// marker. Anything else (the user's own picture under the name) is no business of the program's.
bool CutShortJpeg(std::string_view bytes) {
  return bytes.starts_with("\xFF\xD8\xFF") && !bytes.ends_with("\xFF\xD9");
}

// What the first showing found in the program folder and did there.
struct FolderPrepared {
  bool options_existed = false;
  std::string version;  // the database version the options gave
  std::exception_ptr version_not_marked;
  std::string cover_not_written;  // why the default cover could not be written; empty when it was
};

// Marks the options as of the current version, and writes the default cover where it is missing or
// was cut short. Off the interface thread: the program folder may lie on a slow or hung stick.
FolderPrepared PrepareFolderFiles(const ProgramFiles& files) {
  FolderPrepared prepared;
  const std::string options_path = files.Options().toStdString();
  std::error_code error;
  prepared.options_existed = std::filesystem::exists(options_path, error);
  prepared.version = Read(OptionsFile(options_path), kVersion);
  if (prepared.version != kCurrentVersion) {
    try {
      OptionsFile file(options_path);
      Write(file, kVersion, kCurrentVersion);
    } catch (...) {
      prepared.version_not_marked = std::current_exception();
    }
  }
  // A cover that is there is left alone unless it is the program's own cut short; a link, a FIFO or
  // anything larger than a cover is the user's.
  const SmallFile cover =
      ReadSmallFile(files.DefaultCover().toStdString(), kMaxDefaultCoverBytes, {}, Links::kRefuse);
  if (cover ? !CutShortJpeg(cover.bytes) : cover.error != ENOENT) return prepared;
  QFile cover_source(AssetPath("obl.jpg"));
  if (!cover_source.open(QIODevice::ReadOnly)) return prepared;
  const QByteArray bytes = cover_source.readAll();
  try {
    WriteFileAtomically(files.Folder().toStdString(), kDefaultCoverFileName,
                        std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
  } catch (const ReplaceError& replace) {
    prepared.cover_not_written = replace.what();
  }
  return prepared;
}

// A chooser fits into the work area of the screen of the window it is opened from.
void FitChooser(QDialog& chooser, const QWidget* parent) {
  if (const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen())
    FitIntoWorkArea(chooser, *screen);
}

std::optional<QString> ChooseFolder(QWidget* parent, const QString& start, const QString& caption) {
  FolderChooser chooser(parent);
  FitChooser(chooser, parent);
  if (!caption.isEmpty()) chooser.setWindowTitle(caption);
  if (!start.isEmpty()) chooser.SelectFolder(start);
  if (chooser.exec() != QDialog::Accepted) return std::nullopt;
  return chooser.Path();
}

// The files chosen for `choice`, in a chooser that starts in `last_folder` (the user's home when
// empty) and, once files are chosen, keeps their folder there for the next one.
QStringList ChooseFiles(QWidget* parent, const FileChoice& choice, DecodeService& decoder,
                        QString& last_folder) {
  FileChooserDialog chooser(choice, last_folder, parent);
  if (chooser.Preview()) AttachPicturePreview(chooser, chooser.Preview(), decoder);
  FitChooser(chooser, parent);
  if (chooser.exec() != QDialog::Accepted || chooser.ChosenPaths().isEmpty()) return {};
  // The folder of what was chosen, which a path typed there may have put elsewhere than the one shown.
  last_folder = QFileInfo(chooser.ChosenPaths().constFirst()).path();
  return chooser.ChosenPaths();
}

}  // namespace

Program::Program(ProgramFiles files, UserDialogs* dialogs, MediaPlayers players, TrayIcon* tray)
    : files_(std::move(files)) {
  // Before anything reads the database: a change of it in place that a crash or a power cut
  // interrupted is undone.
  rollback_problem_ = QString::fromStdString(RollBackJournal(files_.Folder().toStdString()).problem);
  // Qt shares a large paint or image conversion out over its global pool and waits for it, and
  // every decode thread's conversions queue there too. With as many threads as cores a full-window
  // paint then waited behind them for up to 0.2 s; with more, each share starts at once.
  QThreadPool::globalInstance()->setMaxThreadCount(std::max(kQtPoolThreads, QThread::idealThreadCount()));
  files_.SetStoredPaths(ReadStoredPaths(files_.Folder()));
  decoder_ = std::make_unique<DecodeService>();
  decoder_->SetThumbnailFolder(ThumbnailCache::DefaultFolder());
  decoder_->Fallbacks().SetFolder(files_.ShippedFolder());
  if (!dialogs) {
    own_dialogs_ = std::make_unique<QtUserDialogs>(
        &ChooseFolder,
        [this](QWidget* parent, const FileChoice& choice) {
          return ChooseFiles(parent, choice, *decoder_, last_chooser_folder_);
        },
        [this] { return options_.AllFormats; });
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
  if (!tray) {
    own_tray_ = std::make_unique<QtTrayIcon>(QIcon(AssetPath("kadrion.png")));
    tray = own_tray_.get();
  }
  dialogs_ = std::make_unique<SplashAwareDialogs>(*dialogs);
  boundary_ = std::make_unique<ErrorBoundary>(*dialogs_, files_);
  window_ = std::make_unique<MainWindow>(MainWindowParts{files_, session_, captions_, flow_, options_,
                                                         *dialogs_, *boundary_, *decoder_, *players.music,
                                                         *players.sounds, *tray});
  connect(window_.get(), &MainWindow::FirstShowing, this, &Program::PrepareProgramFolder);
  connect(window_.get(), &MainWindow::FirstShowFinished, this, [this] {
    main_ready_ = true;
    if (splash_) splash_->MainReady();
    if (!path_to_open_.isEmpty()) OpenRequested(std::exchange(path_to_open_, QString()));
  });
  // A logout closes the program as its close button does.
  connect(qApp, &QGuiApplication::commitDataRequest, this, &Program::CloseRequested);
  connect(window_.get(), &MainWindow::Closed, this, &Program::Finished);
  // A left click on the tray icon brings the window back, and the viewer opened on a cell with it.
  connect(tray, &TrayIcon::LeftClicked, this, &Program::RestoreRequested);
  viewers_ = std::make_unique<ViewerLauncher>(files_, session_, flow_, options_, *dialogs_, *boundary_,
                                              *decoder_, *window_);
  connect(window_.get(), &MainWindow::ViewerWanted, viewers_.get(),
          [this](int cell) { boundary_->Run(window_.get(), [&] { viewers_->OpenOnCell(cell); }); });
  connect(window_.get(), &MainWindow::SlideShowWanted, viewers_.get(),
          [this] { boundary_->Run(window_.get(), [&] { viewers_->OpenSlideShow(); }); });
  connect(viewers_.get(), &ViewerLauncher::ViewerOpened, this, [this](ViewerWindow* viewer) {
    // The viewer's pictures play their sounds on the player of the pictures' sounds.
    SoundControl& sound = window_->Sound();
    connect(viewer, &ViewerWindow::PictureSoundWanted, this,
            [&sound](const QString& file) { sound.PlayPictureSound(file); });
    connect(viewer, &ViewerWindow::PictureSoundStopped, this, [&sound] { sound.StopPictureSound(); });
  });
}

Program::~Program() = default;

UserDialogs& Program::Dialogs() { return *dialogs_; }

void Program::Start() {
  splash_ = std::make_unique<SplashWindow>([this] { window_->show(); });
  dialogs_->SetSplash(splash_.get());
  splash_->setCursor(Qt::WaitCursor);
  splash_->show();
  splash_->unsetCursor();
}

void Program::RestoreRequested() {
  window_->RestoreAndRaise();
  viewers_->RaiseOpenViewer();
}

void Program::OpenRequested(const QString& path) {
  if (!main_ready_) {
    path_to_open_ = path;
    return;
  }
  // Outside the caller's handler: the dialog runs an event loop of its own.
  QMetaObject::invokeMethod(
      this, [this, path] { OpenNow(path); }, Qt::QueuedConnection);
}

void Program::OpenNow(const QString& path) {
  // A question or dialog already open keeps the user; it is not stacked under another one.
  const auto may_ask = [this] {
    return QApplication::activeModalWidget() == nullptr && window_->isVisible();
  };
  if (!may_ask()) return;
  // A picture stands for its folder, and the album is named after the folder. Which of the two the
  // path is, is looked at off this thread: it may lie on a slow or hung disk.
  RunOffThread(
      this,
      [path] {
        const QFileInfo given(path);
        return given.isDir() ? path : given.absolutePath();
      },
      [this, may_ask](const QString& folder) {
        // The user may have opened a dialog meanwhile.
        if (!may_ask()) return;
        boundary_->Run(window_.get(), [&] { window_->Album().AddAlbumFrom(folder); });
      });
}

void Program::CloseRequested() {
  if (window_->isVisible()) window_->close();
}

void Program::PrepareProgramFolder() {
  if (!rollback_problem_.isEmpty()) {
    boundary_->ReportProgramFolderWrite(window_.get(), std::exchange(rollback_problem_, QString()));
  }
  // The window paints meanwhile; nothing else is started before the folder is ready.
  const std::optional<FolderPrepared> prepared =
      WaitOffThread(window_.get(), QStringLiteral("Подготовка папки программы…"),
                    [files = files_] { return PrepareFolderFiles(files); });
  if (!prepared) return;  // the program ended first
  if (prepared->version == kVersion.default_value) {
    // A folder without options is a new one: the start that makes its options file marks it as
    // current, so that the next start does not take it for an old database.
    if (prepared->options_existed)
      dialogs_->Information(window_.get(), QStringLiteral("Требуется обновление базы"));
  } else if (prepared->version != kCurrentVersion) {
    dialogs_->Information(window_.get(), QStringLiteral("Несоответствие версии базы"));
  }
  if (prepared->version_not_marked)
    boundary_->Run(window_.get(), [&] { std::rethrow_exception(prepared->version_not_marked); });
  if (!prepared->cover_not_written.empty())
    boundary_->ReportProgramFolderWrite(window_.get(), QString::fromStdString(prepared->cover_not_written));
}

}  // namespace kadrion
