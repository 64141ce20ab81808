#pragma once

#include <QObject>
#include <QSize>
#include <QString>
#include <vector>

namespace kadrion {

// One picture of the open album as the windows know it.
struct SessionPicture {
  QString path;
  int PictureNumber = 0;
  QSize natural_size;   // as read from the file's header (the fallback picture's when failed)
  bool failed = false;  // the file could not be decoded: the fallback picture stands for it
};

// The open album and what the user has selected in it. The windows read it and follow its
// signals; each field has one writer, named beside it.
class AlbumSession : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  // The album on the sheet (0: none). Written when an album is shown or closed.
  int OpenAlbumKey() const { return open_album_key_; }
  const std::vector<SessionPicture>& Pictures() const { return pictures_; }
  void SetOpenAlbum(int key);
  void SetPictures(std::vector<SessionPicture> pictures);
  void AddPicture(SessionPicture picture);
  // The picture at `index` left the album; the later ones move up.
  void RemovePicture(int index);
  // The picture at `index` turned out not to decode; the fallback of `fallback_size` stands for it.
  void SetPictureFailed(int index, QSize fallback_size);
  // The picture's natural size, read after the album was shown (a big album's pictures are sized
  // off the user-interface thread).
  void SetPictureSize(int index, QSize natural_size);

  // The selected cell (-1: none).
  int SelectedIndex() const { return selected_index_; }
  void SetSelectedIndex(int index);

  bool AlbumShown() const { return album_shown_; }
  void SetAlbumShown(bool shown);
  bool AlbumHasBackground() const { return album_has_background_; }
  void SetAlbumHasBackground(bool has);

  // The grid's counts in effect (the spin edits' values).
  int ColumnCount() const { return column_count_; }
  int RowCount() const { return row_count_; }
  void SetColumnCount(int count) { column_count_ = count; }
  void SetRowCount(int count) { row_count_ = count; }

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
  void PictureChanged(int index);
  void SoundOnChanged(bool on);

 private:
  int open_album_key_ = 0;
  std::vector<SessionPicture> pictures_;
  int selected_index_ = -1;
  bool album_shown_ = false;
  bool album_has_background_ = false;
  int column_count_ = 10;
  int row_count_ = 4;
  bool sound_on_ = true;
  bool cover_may_close_ = false;
};

}  // namespace kadrion
