/*
 * Runs the web album command: reads the album list, asks the web album dialog for albums, folder
 * and options, then writes the web album on a worker under a ProgressJob. The worker and the
 * user-interface side share one Shared block behind its mutex. The worker puts progress and the
 * final report there, ShowProgress reads the progress for the dialog, and Finish hands the block
 * to SayFolderJobEnd with ReportText, which uses the folder Start saved.
 */
#include "mainwindow/web_album_command.h"

#include <QImage>
#include <QProgressDialog>

#include "assets/asset_path.h"
#include "dialogs/web_album_dialog.h"
#include "mainwindow/export_command.h"
#include "mainwindow/folder_job_end.h"
#include "platform/user_dialogs.h"
#include "session/album_session.h"
#include "session/options_in_effect.h"
#include "session/program_files.h"
#include "store/store_reader.h"
#include "web/web_jpeg.h"
#include "widgets/error_boundary.h"
#include "widgets/themed_dialog.h"

namespace kadrion {
namespace {

// A stopped job counts only the files written so far; a finished one also counts reused and
// removed files. Failed and left-out files follow in their own sections, each headed by its count
// and added only when not empty.
QString ReportText(const WebReport& report, const QString& target) {
  QString text = report.cancelled
                     ? QStringLiteral(
                           "Веб-альбом в папке «%1» остановлен: записано файлов %2. Его можно "
                           "дописать, сохранив его в ту же папку ещё раз.")
                           .arg(target)
                           .arg(report.written)
                     : QStringLiteral(
                           "Веб-альбом в папке «%1» готов: записано файлов %2, без изменений %3, "
                           "удалено %4. Откройте в браузере файл index.html.")
                           .arg(target)
                           .arg(report.written)
                           .arg(report.reused)
                           .arg(report.removed);
  if (!report.failed.empty())
    text +=
        QStringLiteral("\n\nНе записаны (%1):\n%2").arg(report.failed.size()).arg(ListedLines(report.failed));
  if (!report.left_out.empty())
    text += QStringLiteral("\n\nНе вошли в веб-альбом (%1):\n%2")
                .arg(report.left_out.size())
                .arg(ListedLines(report.left_out));
  return text;
}

}  // namespace

WebAlbumCommand::WebAlbumCommand(const MainWindowParts& parts, const WindowBands& bands,
                                 const WindowTheme& theme)
    : files_(parts.files),
      session_(parts.session),
      options_(parts.options),
      dialogs_(parts.dialogs),
      boundary_(parts.boundary),
      bands_(bands),
      theme_(theme) {}

// The window closes while writing: the job stops after the pictures being made.
WebAlbumCommand::~WebAlbumCommand() = default;

void WebAlbumCommand::Run() {
  // A second click while writing starts nothing; the running job keeps its dialog.
  if (Running()) return;
  std::vector<AlbumListItem> listed;
  // If reading the album list fails, the command ends before the dialog opens.
  if (!boundary_.Run(&bands_.window, [&] { listed = ReadAlbumList(files_.Database().toStdString()); }))
    return;
  std::vector<WebAlbumDialog::Album> albums;
  for (const AlbumListItem& album : listed)
    albums.push_back({album.AlbumKey, QString::fromStdString(album.AlbumName)});
  WebAlbumDialog dialog(albums, session_.OpenAlbumKey(), dialogs_, theme_, &bands_.window);
  CentreOnScreen(dialog, bands_.window);
  if (dialogs_.RunDialog(dialog) != QDialog::Accepted) return;
  WebOptions web;
  web.long_side = dialog.LongSide();
  web.sounds = dialog.Sounds();
  web.keep_location = dialog.KeepLocation();
  web.colour = options_.Color;
  const std::vector<int> keys = dialog.Selection();
  Start(std::vector<std::int32_t>(keys.begin(), keys.end()), dialog.Folder(), web);
}

void WebAlbumCommand::Start(const std::vector<std::int32_t>& keys, const QString& folder, WebOptions web) {
  // The worker and both callbacks hold this block through shared_ptr, so it stays alive while any
  // of them still uses it.
  auto shared = std::make_shared<Shared>();
  target_ = folder;
  const std::filesystem::path database = files_.Database().toStdString();
  const std::filesystem::path target = folder.toStdString();
  // The worker captures everything it uses by value, so it reads no member of this object while it
  // runs.
  auto work = [shared, database, target, keys, web, rule = PictureRule(options_.AllFormats),
               paths = files_.StoredPaths()](const std::atomic<bool>& cancel) {
    WebWriteOptions options;
    options.web = web;
    options.rule = rule;
    options.texture_png = TintedTexturePng(QImage(AssetPath("sheet.png")), web.colour);
    // The writer calls this as it goes; each call records the latest progress under the mutex and
    // returns whether to go on, false as soon as `cancel` is set.
    options.progress = [&](const WebProgress& progress) {
      std::lock_guard lock(shared->mutex);
      shared->progress = progress;
      return !cancel.load();
    };
    WebReport report = WriteWebAlbum(ReadWebAlbums(database, keys, paths), target, options);
    std::lock_guard lock(shared->mutex);
    shared->report = std::move(report);
  };
  const ProgressJob::Look look{QStringLiteral("WebAlbumProgress"), QStringLiteral("Веб-альбом"),
                               QStringLiteral("Ход записи веб-альбома"), QStringLiteral("Подготовка…")};
  // Assigning replaces any earlier job, which Run's guard ensures has finished.
  job_ = std::make_unique<ProgressJob>(
      &bands_.window, look, std::move(work),
      [shared](QProgressDialog& dialog) { ShowProgress(*shared, dialog); },
      [this, shared](std::exception_ptr error) { Finish(*shared, error); });
}

void WebAlbumCommand::ShowProgress(Shared& shared, QProgressDialog& dialog) {
  WebProgress progress;
  {
    std::lock_guard lock(shared.mutex);
    // The progress is copied under the lock and the dialog is updated after the lock is released,
    // so the worker's callback never waits on dialog calls.
    progress = shared.progress;
  }
  // Until the writer reports a total, the dialog keeps its first label; after that, 3 of 12 done
  // reads "Файл 3 из 12" above the current file.
  if (progress.files_total == 0) return;
  dialog.setMaximum(static_cast<int>(progress.files_total));
  dialog.setValue(static_cast<int>(progress.files_done));
  dialog.setLabelText(QStringLiteral("Файл %1 из %2\n%3")
                          .arg(progress.files_done)
                          .arg(progress.files_total)
                          .arg(QString::fromStdString(progress.current)));
}

void WebAlbumCommand::Finish(Shared& shared, std::exception_ptr error) {
  SayFolderJobEnd<WebRefused>(shared, error, dialogs_, boundary_, &bands_.window,
                              [this](const WebReport& report) { return ReportText(report, target_); });
}

}  // namespace kadrion
