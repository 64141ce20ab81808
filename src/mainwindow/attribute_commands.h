#pragma once

#include <QString>
#include <filesystem>
#include <string>

#include "mainwindow/window_parts.h"
#include "store/album_attributes.h"
#include "widgets/wait_cursor.h"

class QObject;

namespace kadrion {

class AlbumView;
class SoundControl;
struct WindowTheme;

// The commands that change one field of the open album or of its selected picture in place:
// rename, cover, background, music and a picture's sound. They show their effect on the main
// window's bands at once; no widget of their own. Every command runs through the error boundary.
class AttributeCommands {
 public:
  AttributeCommands(const MainWindowParts& parts, const WindowBands& bands, const WindowTheme& theme,
                    AlbumView& album, SoundControl& sound);

  // Connects the cover and background menus and the picture menu's items to
  // the commands; `context` ends the connections.
  void Connect(QObject* context);

  void RenameAlbum();
  void ChooseCover();
  void RemoveCover();
  // "Сделать обложкой": the selected picture becomes the cover.
  void SetCover();
  void ChooseBackground();
  void RemoveBackground();
  // "Сделать фоном": the selected picture becomes the background, shown at once.
  void SetBackground();
  // The sound chooser; cancelling it removes the album's music. A chosen file is stored once a worker
  // has found it readable (ChooseCover, ChooseBackground and ChoosePictureSound likewise); one that
  // cannot be read is named to the user and nothing changes.
  void ChooseAlbumMusic();
  // The sound chooser for the selected picture; cancelling it removes the picture's sound.
  void ChoosePictureSound();

 private:
  std::filesystem::path Database() const;
  // The picture number of the selected cell; 0 when none is selected.
  int SelectedNumber() const;
  // Runs `then` on this thread once a worker has found `chosen` readable, while the same album is
  // open; otherwise says which file cannot be read and why.
  template <typename Then>
  void WhenReadable(const QString& chosen, Then&& then);
  // Stores `file` in the open album's record; false when that failed (told to the user).
  bool StoreAlbumField(AlbumField field, const QString& file);
  // Tells the user when the album or the picture the command was for is not in the database.
  void Report(AttributeStatus status);

  const ProgramFiles& files_;
  AlbumSession& session_;
  UserDialogs& dialogs_;
  ErrorBoundary& boundary_;
  WindowBands bands_;
  const WindowTheme& theme_;
  AlbumView& album_;
  SoundControl& sound_;    // starts and stops the music and the pictures' sounds
  WaitCursor check_wait_;  // while a chosen file is looked at, off this thread
};

}  // namespace kadrion
