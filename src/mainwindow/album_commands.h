#pragma once

#include <QString>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/desktop_trash.h"
#include "store/album_builder.h"

class QWidget;

namespace kadrion {

class ErrorBoundary;
class ProgramFiles;
class UserDialogs;

// The commands that change the album store, with the questions and messages that belong to
// them. No widgets: `parent` only places the dialogs.
class AlbumCommands {
 public:
  AlbumCommands(const ProgramFiles& files, UserDialogs& dialogs, ErrorBoundary& boundary)
      : files_(files), dialogs_(dialogs), boundary_(boundary) {}

  // A new album of the pictures of `folder` (told by `rule`); none when nothing was added (told to the user)
  // or the user stopped the folder's scan. The folder is scanned on a thread of its own, under a progress
  // window with a cancel button when it takes a while; this thread answers meanwhile.
  std::optional<AddedPictures> AddAlbum(QWidget* parent, const QString& name, const QString& folder,
                                        bool include_subfolders, FormatRule rule = FormatRule::kClassic);
  // The pictures the user chooses, appended to album `key`; false when the chooser was cancelled.
  // Which of them the user may read is looked at off this thread, as they may lie on a slow disk
  // (the others are left out); then they are stored, and `done` runs on this thread with what was
  // stored, or none when nothing was (refused, or told to the user).
  bool AddPictures(QWidget* parent, int key, std::function<void(std::optional<AddedPictures>)> done);
  enum class Deletion { kDeclined, kDeleted, kFailed };
  // Asks, then deletes album `key`. Whatever went wrong was told.
  Deletion DeleteAlbum(QWidget* parent, int key);
  // Removes picture `number` of album `key`, file `path`; true when it left the album. With
  // `delete_file` the file goes to the desktop's Trash, or, on a file system without one, is deleted
  // for good; the question asked first names the file and says which. The file's disk is waited for
  // off this thread, taking no input meanwhile (see WaitOffThread): the sheet's cells may change
  // meanwhile (a missing file's cell leaves), so the caller finds the picture again by its number.
  bool RemovePicture(QWidget* parent, int key, int number, const QString& path, bool delete_file);
  // The files that could not join an album, in one message.
  void ReportUnstorable(QWidget* parent, const std::vector<std::string>& paths);

  // Whether a file can go to the Trash; the desktop's rules unless a test says otherwise.
  void SetTrashFinder(std::function<bool(const QString&)> has_trash) { has_trash_ = std::move(has_trash); }

 private:
  // The pictures ScanAlbumFolder finds; none when the user stopped it or the program is ending.
  std::optional<std::vector<std::string>> ScanFolder(QWidget* parent, const QString& folder,
                                                     bool include_subfolders, FormatRule rule);

  const ProgramFiles& files_;
  UserDialogs& dialogs_;
  ErrorBoundary& boundary_;
  std::function<bool(const QString&)> has_trash_ = &HasTrash;
};

}  // namespace kadrion
