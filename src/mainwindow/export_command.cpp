/*
 * Runs the album export in two stages. RunWizard goes through a start dialog, then an optional
 * album picker and a folder dialog. Start hands ExportAlbums to a ProgressJob that runs it on a
 * worker thread. The worker writes progress and the final report into a Shared block under its
 * mutex. ShowProgress reads that progress into the dialog, and Finish passes the report or error
 * to SayFolderJobEnd with ReportText as the message. Run starts nothing while an export is still
 * copying.
 */
#include "mainwindow/export_command.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProgressDialog>
#include <QToolButton>

#include "common/path_text_qt.h"
#include "dialogs/export_wizard.h"
#include "mainwindow/folder_job_end.h"
#include "mainwindow/tool_bar.h"
#include "options/option_keys.h"
#include "options/options_file.h"
#include "platform/user_dialogs.h"
#include "session/program_files.h"
#include "store/store_reader.h"
#include "widgets/error_boundary.h"
#include "widgets/themed_dialog.h"

namespace kadrion {
namespace {

// Builds the message for the end of an export. Each list of files is added only when it has
// entries, and each names at most fifteen files.
QString ReportText(const ExportReport& report, const QString& target) {
  // The database goes in last: a stopped export never has one.
  QString text =
      report.cancelled
          ? QStringLiteral(
                "Экспорт остановлен. Скопировано файлов: %1. База альбомов в папке «%2» не "
                "записана: копия неполна и работать не будет.")
                .arg(report.copied)
                .arg(target)
          : QStringLiteral("Экспорт в папку «%1» завершён: альбомов %2, картинок %3, скопировано файлов %4.")
                .arg(target)
                .arg(report.albums)
                .arg(report.pictures)
                .arg(report.copied);
  if (!report.failed.empty())
    text += QStringLiteral("\n\nНе скопированы (%1):\n%2")
                .arg(report.failed.size())
                .arg(ListedLines(report.failed));
  if (!report.left_out.empty())
    text += QStringLiteral("\n\nНе скопированы, в копии указывают на прежнее место (%1):\n%2")
                .arg(report.left_out.size())
                .arg(ListedLines(report.left_out));
  if (!report.renamed.empty())
    text += QStringLiteral("\n\nНа месте копий уже были другие файлы, копии названы иначе (%1):\n%2")
                .arg(report.renamed.size())
                .arg(ListedLines(report.renamed));
  return text;
}

}  // namespace

QString ListedLines(const std::vector<std::string>& lines) {
  // For 20 lines the result is the first 15, then "… и ещё 5". With 15 or fewer, all are listed
  // and nothing is added.
  constexpr size_t kListedFiles = 15;  // a report names at most this many files of a kind
  QStringList shown;
  for (size_t i = 0; i < lines.size() && i < kListedFiles; ++i) shown << QString::fromStdString(lines[i]);
  if (lines.size() > kListedFiles) shown << QStringLiteral("… и ещё %1").arg(lines.size() - kListedFiles);
  return shown.join('\n');
}

ExportCommand::ExportCommand(const MainWindowParts& parts, const WindowBands& bands, const WindowTheme& theme)
    : files_(parts.files), dialogs_(parts.dialogs), boundary_(parts.boundary), bands_(bands), theme_(theme) {}

// The window closes while copying: the job stops the copy after its current file.
ExportCommand::~ExportCommand() = default;

void ExportCommand::Run() {
  // A second export is not started while one is copying.
  if (Running()) return;
  ExportSelection selection;
  QString folder;
  if (!RunWizard(selection, folder)) return;
  Start(selection, folder);
}

bool ExportCommand::RunWizard(ExportSelection& selection, QString& folder) {
  const std::filesystem::path database = files_.Database().toStdString();
  // Writes `folder` only when the folder dialog is accepted; otherwise it returns false, which
  // ends the wizard.
  const auto ask_folder = [&](QWidget* over) {
    ExportFolderDialog where(dialogs_, theme_, over);
    CentreOnScreen(where, bands_.window);
    if (dialogs_.RunDialog(where) != QDialog::Accepted) return false;
    folder = where.Folder();
    return true;
  };
  // The start dialog's callback reaches the dialog through this pointer. The pointer is set once
  // the dialog exists, before RunDialog can call back.
  ExportStartDialog* start_dialog = nullptr;
  ExportStartDialog start(
      theme_,
      [&] {
        // The albums as the database has them now; a database that cannot be read ends the wizard.
        std::vector<AlbumListItem> albums;
        if (!boundary_.Run(start_dialog, [&] { albums = ReadAlbumList(database); })) return false;
        if (!start_dialog->ChooseAlbums()) {
          if (!ask_folder(start_dialog)) return false;
          selection.clear();
          // Every album goes in, numbered index + 1: albums at indices 0, 1 and 2 give the
          // selection 1, 2, 3.
          for (const AlbumListItem& album : albums) selection.push_back(album.index + 1);
          return true;
        }
        std::vector<QString> names;
        for (const AlbumListItem& album : albums) names.push_back(QString::fromStdString(album.AlbumName));
        ExportAlbumsDialog pick(names, theme_, start_dialog);
        CentreOnScreen(pick, bands_.window);
        // Cancelling either the album picker or the folder dialog ends the wizard.
        if (dialogs_.RunDialog(pick) != QDialog::Accepted || !ask_folder(start_dialog)) return false;
        const std::vector<int> keys = pick.Selection();
        selection.assign(keys.begin(), keys.end());
        return true;
      },
      &bands_.window);
  start_dialog = &start;
  CentreOnScreen(start, bands_.window);
  return dialogs_.RunDialog(start) == QDialog::Accepted;
}

std::vector<std::filesystem::path> ExportCommand::ProgramFiles() const {
  const QString program = QCoreApplication::applicationFilePath();
  const QDir beside = QFileInfo(program).dir();
  std::vector<std::filesystem::path> files;
  // The candidates are the program, the kadrion-db beside it, both CantOpen files, their
  // TwiceTheDensity forms and the NextVersion file; any that is not a file is skipped.
  for (const QString& file : {program, beside.filePath(QStringLiteral("kadrion-db")), files_.CantOpen(false),
                              files_.CantOpen(true), TwiceTheDensity(files_.CantOpen(false)),
                              TwiceTheDensity(files_.CantOpen(true)), files_.NextVersion()}) {
    if (QFileInfo(file).isFile()) files.push_back(file.toStdString());
  }
  return files;
}

void ExportCommand::Start(const ExportSelection& selection, const QString& folder) {
  // The worker and both callbacks hold this state by shared pointer, so it lives until the last of
  // them lets go.
  auto shared = std::make_shared<Shared>();
  // Kept for Finish, which names the folder in its message.
  target_ = folder;
  ExportOptions options;
  options.program_files = ProgramFiles();
  options.options_file = files_.Options().toStdString();
  // The copy remembers the folder its paths begin with, so that it can be read wherever it is
  // moved or mounted later; it is written with the copy's options, before its database.
  options.adapt_options = [](std::string bytes, const std::filesystem::path& copy_folder) {
    OptionsFile::Edit edit;
    Write(edit, kExportFolder, copy_folder.string());
    return edit.AppliedTo(std::move(bytes));
  };
  const std::filesystem::path database = files_.Database().toStdString();
  const std::filesystem::path target = folder.toStdString();
  auto work = [shared, database, target, selection, options,
               source_paths = files_.StoredPaths()](const std::atomic<bool>& cancel) {
    ExportOptions told = options;
    // Each progress step is published under the mutex. The callback returns false once `cancel` is
    // set, which asks the export to stop.
    told.progress = [&](const ExportProgress& progress) {
      std::lock_guard lock(shared->mutex);
      shared->progress = progress;
      return !cancel.load();
    };
    ExportReport report = ExportAlbums(database, target, selection, told, source_paths);
    std::lock_guard lock(shared->mutex);
    shared->report = std::move(report);
  };
  const ProgressJob::Look look{QStringLiteral("ExportProgress"), QStringLiteral("Экспорт"),
                               QStringLiteral("Ход экспорта"), QStringLiteral("Подготовка…")};
  job_ = std::make_unique<ProgressJob>(
      &bands_.window, look, std::move(work),
      [shared](QProgressDialog& dialog) { ShowProgress(*shared, dialog); },
      [this, shared](std::exception_ptr error) { Finish(*shared, error); });
}

void ExportCommand::ShowProgress(Shared& shared, QProgressDialog& dialog) {
  ExportProgress progress;
  {
    std::lock_guard lock(shared.mutex);
    progress = shared.progress;
  }
  // Until the worker has sent a first file count, the dialog keeps its "Подготовка…" text.
  if (progress.files_total == 0) return;
  // In kilobytes, so that the bar's int range holds any size.
  dialog.setMaximum(static_cast<int>(std::max<std::uintmax_t>(progress.bytes_total / 1024, 1)));
  dialog.setValue(static_cast<int>(progress.bytes_done / 1024));
  // The number shown is that of the file in progress: with 0 done it reads "Файл 1 из N".
  // Megabytes are truncated.
  dialog.setLabelText(QStringLiteral("Файл %1 из %2, %3 из %4 МБ\n%5")
                          .arg(progress.files_done + 1)
                          .arg(progress.files_total)
                          .arg(progress.bytes_done / (1024 * 1024))
                          .arg(progress.bytes_total / (1024 * 1024))
                          .arg(QString::fromStdString(progress.current.filename().string())));
}

void ExportCommand::Finish(Shared& shared, std::exception_ptr error) {
  // Tells the user the report, or the error the job ended with.
  SayFolderJobEnd<ExportRefused>(shared, error, dialogs_, boundary_, &bands_.window,
                                 [this](const ExportReport& report) { return ReportText(report, target_); });
}

}  // namespace kadrion
