#pragma once

#include <QObject>
#include <QSize>
#include <QString>
#include <map>
#include <optional>
#include <vector>

#include "common/file_facts.h"
#include "store/store_reader.h"

namespace kadrion {

class CaptionSurface;
struct CaptionTexts;

// One picture of the open album as the windows know it.
// What is known of its file is kept here once, for every window: the sheet writes it as the facts
// arrive from the decode service, and shows only what it reads here.
struct SessionPicture {
  QString path;
  int PictureNumber = 0;
  QSize natural_size;   // the size shown: the file's (from its header), the fallback picture's when failed
  bool failed = false;  // the file cannot be shown: the fallback picture stands for it
  // Search results span several albums: the album the picture belongs to, and its name for the
  // cell's label. On an album's sheet they stay 0 and empty: the picture is the open album's.
  int AlbumKey = 0;
  QString AlbumName = QString();
  // None until the file was looked at, off the interface thread.
  std::optional<FileFacts> facts = std::nullopt;
};

// The open album, the one list of its pictures, what the user has selected in it and the windows
// that edit captions. The windows read it and follow its signals; each field has one writer,
// named beside it.
class AlbumSession : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  // The album on the sheet (0: none). Written when an album is shown or closed.
  int OpenAlbumKey() const { return open_album_key_; }
  void SetOpenAlbum(int key);

  // The open album's pictures that have a file, in album order: the cells of the sheet, by index.
  const std::vector<SessionPicture>& Pictures() const { return pictures_; }
  int PictureCount() const { return static_cast<int>(pictures_.size()); }
  // The picture at `index`, or none.
  const SessionPicture* PictureAt(int index) const;
  // The list becomes `pictures` of the open album (PicturesReset), whose entries as stored are
  // `entries`, by number; search results, if shown, go.
  void ResetPictures(std::vector<SessionPicture> pictures, std::map<int, Picture> entries = {});
  // The texts and sound of picture `number` of album `key` as stored, or none: the open album's
  // entries (gaps and all: a picture whose file is missing has no cell but an entry), or the search
  // results'. Read once with the album or the search and kept in step with the store since, so that
  // no window reads the database to show a picture's captions.
  const Picture* EntryOf(int key, int number) const;

  // Search results on the sheet in place of an album: `pictures`, each with its album's key and
  // name, and `entries`, their texts and sounds as found, index for index. No album is open
  // meanwhile (OpenAlbumKey is 0) and nothing of it is stored: it is no album.
  void ShowFound(std::vector<SessionPicture> pictures, std::vector<Picture> entries);
  bool ResultsShown() const { return results_shown_; }
  // The entry of result `index` as found and kept up to date since (CaptionsStored), or none.
  const Picture* FoundEntry(int index) const;
  // The album the picture at `index` belongs to: its own on the results, else the open album.
  int AlbumKeyAt(int index) const;
  // Captions of picture `number` of album `key` were stored as `stored`: its entry follows.
  void CaptionsStored(int key, int number, const CaptionTexts& stored);
  // The sound of picture `number` of album `key` was stored as `file`: its entry follows.
  void PictureSoundStored(int key, int number, const QString& file);
  // `pictures` join the end of the list (PicturesAppended), each with an entry without texts.
  void AppendPictures(std::vector<SessionPicture> pictures);
  // The picture at `index` left the open album in the store: the later ones move up and their
  // numbers go down by one, as the store renumbered them; every caption surface follows
  // (PictureRemoved; the selection goes with its picture, or to none when it was the one removed).
  void RemovePicture(int index);
  // The same for picture `number` of the open album, which may have no cell any more (its file was
  // found missing meanwhile): the later pictures' numbers and the caption surfaces follow all the same.
  void RemovePictureNumber(int number);
  // The facts of the picture at `index`'s file have arrived (PictureChanged). A file that can be shown
  // takes its natural size; one that cannot keeps none until SetPictureFailed names the fallback.
  void SetPictureFacts(int index, const FileFacts& facts);
  // The picture at `index` turned out not to decode; the fallback of `fallback_size` stands for it
  // (told again with the fallback's size once the fallback pictures were read). A picture that failed
  // stays failed: this is the one place its failure is kept, and the windows show it from here.
  void SetPictureFailed(int index, QSize fallback_size);
  // The file of the picture at `index` turned out to be missing: the picture leaves the list (the
  // album shows no cell for a missing file), the later ones move up and keep their numbers
  // (PictureRemoved; the selection goes with its picture, or to none), then MissingPictureDropped.
  void DropMissingPicture(int index);
  // Album `key` was deleted from the store: the caption surfaces forget its pictures and follow
  // the later albums' new keys; when it was the open album, none is open any more.
  void AlbumDeleted(int key);

  // The windows that edit captions, in the order they opened (the main window's first).
  const std::vector<CaptionSurface*>& CaptionSurfaces() const { return surfaces_; }
  void AddCaptionSurface(CaptionSurface& surface);
  void RemoveCaptionSurface(CaptionSurface& surface);

  // The selected cell (-1: none).
  int SelectedIndex() const { return selected_index_; }
  void SetSelectedIndex(int index);

  bool AlbumShown() const { return album_shown_; }
  void SetAlbumShown(bool shown);
  bool AlbumHasBackground() const { return album_has_background_; }
  void SetAlbumHasBackground(bool has);

  // The grid's counts in effect, which the spin edits show and the options keep (GridCountsChanged).
  int ColumnCount() const { return column_count_; }
  int RowCount() const { return row_count_; }
  void SetGridCounts(int columns, int rows);

  // The sound switch, shared by the main window and the viewers.
  bool SoundOn() const { return sound_on_; }
  void SetSoundOn(bool on);
  // Set once the open album's cells are built: a cover window of that album may close.
  bool CoverMayClose() const { return cover_may_close_; }
  void SetCoverMayClose(bool may) { cover_may_close_ = may; }

 signals:
  void OpenAlbumChanged(int key);
  void SelectionChanged(int index);
  void AlbumShownChanged(bool shown);
  void AlbumHasBackgroundChanged(bool has);
  void PicturesReset();
  void PicturesAppended(int first, int count);
  void PictureRemoved(int index);
  void MissingPictureDropped();
  void PictureChanged(int index);
  void SoundOnChanged(bool on);
  void GridCountsChanged();
  // Search results came onto the sheet, or went (an album, or none, is shown again).
  void ResultsShownChanged(bool shown);

 private:
  // The selection goes with its picture when the one at `index` left the list, or to none.
  void FollowRemoval(int index);
  Picture* MutableEntry(int key, int number);

  int open_album_key_ = 0;
  std::vector<SessionPicture> pictures_;
  bool results_shown_ = false;
  std::vector<Picture> found_;      // the results' entries, index for index
  std::map<int, Picture> entries_;  // the open album's, by number
  std::vector<CaptionSurface*> surfaces_;
  int selected_index_ = -1;
  bool album_shown_ = false;
  bool album_has_background_ = false;
  int column_count_ = 10;
  int row_count_ = 4;
  bool sound_on_ = true;
  bool cover_may_close_ = false;
};

}  // namespace kadrion
