#pragma once

#include <QImage>
#include <QPointer>
#include <QString>
#include <vector>

#include "mainwindow/album_commands.h"
#include "mainwindow/window_parts.h"
#include "store/store_reader.h"
#include "widgets/wait_cursor.h"

namespace kadrion {

class CoverWindow;
class DecodeService;
class SoundControl;
struct Picture;
struct SessionPicture;
struct WindowTheme;

// The open album on the main window's bands: opens, shows, redisplays and clears it, lays its
// background, adds and removes its pictures, adds and deletes albums and keeps the album list.
// No widget of its own; every command runs through the error boundary.
class AlbumView {
 public:
  AlbumView(const MainWindowParts& parts, const WindowBands& bands, const WindowTheme& theme,
            SoundControl& sound);

  // The start page and the album selector, from the store.
  void LoadAlbumList();
  // Opens album `key` from the start page.
  void OpenAlbum(int key);
  // Opens the album at `index` of the album selector (ComboBoxEx2Click).
  void OpenSelectedAlbum(int index);
  // Builds the cells of the album the selector shows.
  void ShowAlbum();
  // Lays `file` under the cells at once, as a background just chosen or removed (empty `file`): a
  // BMP or JPEG shows when decoded, any other kind shows no picture, a missing file the start
  // page's texture.
  void LayBackground(const std::string& file);
  // The album's background picture arrived, or could not be decoded (`problem` says so), or its
  // file is not there (neither).
  void ShowBackground(const QImage& picture, const QString& problem);
  // The background's file is of a kind not shown: one just chosen counts as a background, an
  // album's shown leaves the flag as it was.
  void ShowOtherKindBackground();
  void ClearCells();
  // The strip and the picture menu's item for the open album's pictures without a file; a picture
  // found missing later (its file is looked at off the interface thread) adds to `missing`.
  void ShowMissingPictures(int missing, int total);
  void RedisplayAlbum();
  // Search results take the sheet's place of an album: no background, no music, no album open.
  // `entries` are the results' texts and sounds, index for index.
  void ShowFound(std::vector<SessionPicture> pictures, std::vector<Picture> entries);
  // Back from the results to album `key`, or to the start page when it names no album.
  void ReturnTo(int key);
  // The window closes: the cells and the background picture go.
  void Close();

  void AddAlbum();
  // The same with the dialog's folder filled in from `path`, as when it is dropped there: a
  // folder, or the folder of a picture.
  void AddAlbumFrom(const QString& path);
  // The add-album dialog's "Включить все форматы": AllFormats=1 stored and in effect; false when the
  // options file could not be written (told to the user).
  bool TurnOnAllFormats();
  // The pictures the user chooses join the open album once a worker has looked at them.
  void AddPictures();
  void DeleteAlbum();
  // The open album's cover was changed in the store: the start page and the selector's icon follow.
  void CoverChanged();
  // Takes the selected picture out of the album, and its file off the disk when `delete_file`.
  void RemovePicture(bool delete_file);
  // The Delete key on the sheet: asks first, as a key is pressed by mistake more easily than a menu
  // item is chosen, then removes the selected picture from the album (its file stays).
  void RemovePictureAsked();

  // Shows the cover window of the album the selector shows; it closes once CoverMayClose is set.
  void ShowCoverWindow();

  const QImage& BackgroundBitmap() const { return background_bitmap_; }
  AlbumCommands& Commands() { return commands_; }

 private:
  // The album list of the database; none when it cannot be read (said).
  std::vector<AlbumListItem> ReadAlbums();
  template <typename Command>
  void RunCommand(Command&& command);
  void ShowStartPage();
  // Appends pictures just stored in the open album to its cells.
  void ShowAddedPictures(const AddedPictures& added);
  void BeginWait();
  void EndWait();

  const ProgramFiles& files_;
  AlbumSession& session_;
  OptionsInEffect& options_;
  UserDialogs& dialogs_;
  ErrorBoundary& boundary_;
  WindowBands bands_;
  const WindowTheme& theme_;
  SoundControl& sound_;
  DecodeService& decoder_;
  // The cover window asked for last, while it waits for its picture.
  QPointer<CoverWindow> waiting_cover_;
  AlbumCommands commands_;
  WaitCursor add_wait_;  // while the pictures chosen to add are looked at, off this thread
  QImage background_bitmap_;
  // Whether a background file of a kind not shown sets AlbumHasBackground (one just chosen) or
  // leaves it as it was (an album shown).
  bool other_kind_is_background_ = false;
  // What the missing-pictures strip counts: the open album's pictures, and those found without a file.
  int missing_ = 0;
  int total_ = 0;
};

}  // namespace kadrion
