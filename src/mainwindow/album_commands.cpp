/*
 * Runs the commands that change the album store, with their questions and messages. Each one does
 * its store work inside boundary_.Run and moves slow disk work off the interface thread. AddAlbum
 * first gets the folder's picture list through ScanFolder, under a progress window, and only then
 * builds the album from that list. AddPictures checks readability on a worker and stores the
 * readable files when the result comes back to this thread, then hands the outcome to `done`.
 * DeleteAlbum and RemovePicture ask first, then turn the store's statuses into a Deletion or a
 * bool, with a message for each partial outcome.
 */
#include "mainwindow/album_commands.h"

#include <QFileInfo>
#include <QProgressDialog>
#include <QStringList>
#include <atomic>
#include <memory>

#include "common/off_thread.h"
#include "platform/user_dialogs.h"
#include "session/program_files.h"
#include "store/store_error.h"
#include "store/store_reader.h"
#include "store/store_rewrite.h"
#include "store/text255.h"
#include "widgets/error_boundary.h"
#include "widgets/wait_off_thread.h"

namespace kadrion {
namespace {

// Label of the scan's progress window, rebuilt from the folder and the running count: it starts at
// 0 and is redrawn from `found` whenever the window refreshes.
QString ScanText(const QString& folder, size_t found) {
  return QStringLiteral("Поиск картинок в папке «%1»…\nНайдено картинок: %2").arg(folder).arg(found);
}

}  // namespace

std::optional<std::vector<std::string>> AlbumCommands::ScanFolder(QWidget* parent, const QString& folder,
                                                                  bool include_subfolders, FormatRule rule) {
  // Shared with the scanning thread, which may outlive this call when the disk hangs.
  auto found = std::make_shared<std::atomic<size_t>>(0);
  ProgressJob::Look look{QStringLiteral("AddAlbumProgress"), QStringLiteral("Добавить новый альбом"),
                         QStringLiteral("Поиск картинок"), ScanText(folder, 0)};
  look.busy = true;
  look.quiet = true;
  // Stays empty when the scan was stopped, when the program is ending, or when the boundary caught
  // a failure, so the caller gets no list in all three cases.
  std::optional<std::vector<std::string>> pictures;
  // Stopped, or the program is ending: the scan stops at its next folder, or is left waiting on its
  // disk; nobody waits for it.
  boundary_.Run(parent, [&] {
    // The worker's lambda copies everything it uses: `found` through the shared pointer and the
    // folder as a std::string. Nothing refers to this call's locals, so the worker can keep
    // running after ScanFolder has returned.
    pictures = WaitOffThread(
        parent, look,
        [found, folder = folder.toStdString(), include_subfolders, rule](const std::atomic<bool>& cancel) {
          // The callback stores each new count for the label, then returns whether to go on. Once
          // `cancel` is set it returns false, which ends the scan at its next check.
          return ScanAlbumFolder(
              folder, include_subfolders,
              [found, &cancel](size_t count) {
                *found = count;
                return !cancel.load();
              },
              rule);
        },
        [found, folder](QProgressDialog& progress) { progress.setLabelText(ScanText(folder, *found)); });
  });
  return pictures;
}

std::optional<AddedPictures> AlbumCommands::AddAlbum(QWidget* parent, const QString& name,
                                                     const QString& folder, bool include_subfolders,
                                                     FormatRule rule) {
  const std::optional<std::vector<std::string>> pictures =
      ScanFolder(parent, folder, include_subfolders, rule);
  // A stopped scan ends the command without a message. An empty but present list still goes on to
  // AddAlbumOf.
  if (!pictures) return std::nullopt;
  std::optional<AddedPictures> added;
  boundary_.Run(parent, [&] {
    try {
      // A name the store cannot hold as text throws TextError. That case is told here with the
      // error's text and leaves `added` empty; any other exception reaches boundary_.Run.
      added = kadrion::AddAlbumOf(files_.Database().toStdString(), name.toStdString(), *pictures);
    } catch (const TextError& error) {
      dialogs_.Information(parent, QStringLiteral("Альбом не создан: название «%1» нельзя сохранить в базе.")
                                       .arg(QString::fromStdString(error.text())));
    }
  });
  return added;
}

bool AlbumCommands::AddPictures(QWidget* parent, int key,
                                std::function<void(std::optional<AddedPictures>)> done) {
  // An empty choice returns false before any thread starts, so the caller does not begin its wait.
  const QStringList chosen = dialogs_.ChoosePictures(parent);
  if (chosen.isEmpty()) return false;
  RunOffThread(
      parent,
      [chosen] {
        std::vector<std::string> readable;
        for (const QString& file : chosen) {
          if (QFileInfo(file).isReadable()) readable.push_back(file.toStdString());
        }
        return readable;
      },
      [this, parent, key, done = std::move(done)](const std::vector<std::string>& files) {
        std::optional<AddedPictures> added;
        // With no readable file nothing is stored, but `done` is still called with none, so the
        // caller's wait can end.
        if (!files.empty()) {
          boundary_.Run(parent,
                        [&] { added = kadrion::AddPictures(files_.Database().toStdString(), key, files); });
        }
        done(std::move(added));
      });
  return true;
}

AlbumCommands::Deletion AlbumCommands::DeleteAlbum(QWidget* parent, int key) {
  if (!dialogs_.Question(parent, QStringLiteral("Вы действительно хотите удалить этот альбом?")))
    return Deletion::kDeclined;
  // Stays kFailed when the store reports any status but kDeleted, or when an exception was caught.
  Deletion outcome = Deletion::kFailed;
  boundary_.Run(parent, [&] {
    try {
      if (kadrion::DeleteAlbum(files_.Folder().toStdString(), key) == DeleteAlbumStatus::kDeleted)
        outcome = Deletion::kDeleted;
    } catch (const StoreError& error) {
      // Only a failed replace gets its own message here. Any other StoreError is rethrown to
      // boundary_.Run, and `outcome` stays kFailed either way.
      if (error.kind() != StoreError::Kind::kReplaceFailed) throw;
      dialogs_.Information(parent, QString::fromUtf8(kDeleteAlbumErrorText));
    }
  });
  return outcome;
}

bool AlbumCommands::RemovePicture(QWidget* parent, int key, int number, const QString& path,
                                  bool delete_file) {
  // Deleting from a desktop program means the Trash, where the user can take the file back; where
  // there is none, the question says plainly that nothing can bring the file back. The file's disk
  // may be slow or hung: it is asked off this thread, as is the file's going.
  bool to_trash = false;
  if (delete_file) {
    const std::optional<bool> trash =
        WaitOffThread(parent, QStringLiteral("Поиск корзины для файла «%1»…").arg(path),
                      [has_trash = has_trash_, path] { return has_trash(path); });
    // Stopping the Trash lookup ends the command with false before any question is asked.
    if (!trash) return false;
    to_trash = *trash;
  }
  if (delete_file &&
      !dialogs_.Question(parent, QStringLiteral("Вы действительно хотите удалить этот файл?\n%1\n%2")
                                     .arg(path, to_trash ? QStringLiteral("Файл будет перемещён в корзину.")
                                                         : QStringLiteral("На этом диске нет корзины: файл "
                                                                          "будет удалён навсегда.")))) {
    // Declining the file question does not cancel the command: the picture still leaves the album
    // and only its file stays.
    delete_file = false;
  }
  PutAwayFile put_away;
  if (to_trash) {
    // Set only when the Trash is used. It turns MoveToTrash's problem text into a std::string;
    // none means the move worked.
    put_away = [](const std::string& file) -> std::optional<std::string> {
      const std::optional<QString> problem = MoveToTrash(QString::fromStdString(file));
      if (!problem) return std::nullopt;
      return problem->toStdString();
    };
  }
  // Captures copies of the folder, the stored paths and put_away, so the lambda can run on a
  // worker thread.
  const auto remove = [folder = files_.Folder().toStdString(), key, number, delete_file,
                       paths = files_.StoredPaths(), put_away] {
    return kadrion::RemovePicture(folder, key, number, delete_file, {}, paths, put_away);
  };
  std::optional<RemovePictureResult> result;
  if (!boundary_.Run(parent,
                     [&] {
                       // Only the program's own database is touched without the file.
                       result = delete_file
                                    ? WaitOffThread(parent, QStringLiteral("Удаление файла «%1»…").arg(path),
                                                    remove)
                                    : remove();
                     }) ||
      !result) {
    // False when the boundary caught an error, or when the wait for the file returned none.
    return false;
  }
  // The file could not be deleted, so the picture stays in the album.
  if (result->status == RemovePictureStatus::kFileNotDeleted) {
    dialogs_.Information(parent, QString::fromUtf8(kCannotDeleteFileText));
    return false;
  }
  if (result->status == RemovePictureStatus::kRemovedFileKept) {
    dialogs_.Information(
        parent, QStringLiteral("Картинка убрана из альбома, но файл «%1» удалить не удалось: %2")
                    .arg(QString::fromStdString(result->file), QString::fromStdString(result->problem)));
    // True even though the file stayed, because the picture has left the album and the caller's
    // cells must follow.
    return true;
  }
  // Any other status counts as not removed.
  if (result->status != RemovePictureStatus::kRemoved) return false;
  // A file already gone is told, not passed over.
  if (result->file_was_missing) {
    dialogs_.Information(parent, QStringLiteral("Файла «%1» на диске не было: картинка убрана из альбома.")
                                     .arg(QString::fromStdString(result->file)));
  }
  return true;
}

void AlbumCommands::ReportUnstorable(QWidget* parent, const std::vector<std::string>& paths) {
  // An empty list shows no message at all.
  if (paths.empty()) return;
  QStringList lines;
  // One path per line, in the order given.
  for (const std::string& path : paths) lines << QString::fromStdString(path);
  dialogs_.Information(parent, QStringLiteral("Эти файлы не вошли в альбом: их путь длиннее 255 знаков или "
                                              "содержит знаки, которые нельзя сохранить в базе:\n") +
                                   lines.join('\n'));
}

}  // namespace kadrion
