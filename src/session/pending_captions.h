#pragma once

#include <QObject>
#include <QString>

namespace kadrion {

class ProgramFiles;

// The three caption texts of a picture: title, date, description.
struct CaptionTexts {
  QString Title;
  QString Date;
  QString Description;
  bool operator==(const CaptionTexts&) const = default;
};

// With FileNameDesc the description edit shows the picture's file name without its extension
// and a blank before the stored text.
QString FileNamePrefix(const QString& picture_path);
QString DescriptionShown(const QString& picture_path, const QString& stored);
// The description to store for what the edit shows: the prefix goes only while the text still
// begins with it; a text the user rewrote is stored as it stands.
QString DescriptionToStore(const QString& picture_path, const QString& shown);

// The most characters a caption may store: one byte each in Windows-1251, 255 bytes in all.
inline constexpr int kCaptionLimit = 255;

// A caption is one line: the line breaks and tabs (every control character) of a pasted text
// become spaces, one for one.
QString OneLineText(const QString& text);

// The edits of the caption panel and the picture they came from. The caption panel shows and
// edits the texts; this object decides what is stored where.
class PendingCaptions : public QObject {
  Q_OBJECT

 public:
  enum class StoreOutcome {
    kStored,       // stored, or nothing to store (no entry has the picture any more)
    kWriteFailed,  // the database could not be written: the texts stay pending
  };

  using QObject::QObject;

  // The texts of picture `number` of album `key` (file `path`) as stored; what the edits show
  // starts from them, with the file name in front of the description under FileNameDesc.
  void Load(int key, int number, const QString& path, const CaptionTexts& stored, bool file_name_desc);
  // No picture: the edits are empty and nothing is pending.
  void Forget();

  int AlbumKey() const { return album_key_; }
  int PictureNumber() const { return picture_number_; }
  bool HasPicture() const { return picture_number_ > 0; }
  // The texts as loaded into the edits (ShownTitle, ShownDate, ShownDescription).
  const CaptionTexts& Shown() const { return shown_; }

  // The description storing `shown` writes: without the file-name prefix under FileNameDesc.
  QString StoredDescription(const QString& shown) const;

  bool CaptionsDirty() const { return dirty_; }
  void SetCaptionsDirty(bool dirty);

  // Stores `edited` for the picture the edits came from; on success they become the texts as loaded
  // (Shown) and CaptionsDirty is cleared.
  // Throws what the store throws (TextError for a text the database cannot hold, StoreError).
  StoreOutcome Store(const ProgramFiles& files, const CaptionTexts& edited);

  // The texts as stored for what the edits were loaded with or last stored (the description
  // without the file-name prefix).
  CaptionTexts StoredTexts() const;
  // The picture's texts were stored from elsewhere: the edits start from `stored` again.
  void Reload(const CaptionTexts& stored);

  // Picture `number` of album `key` left its album: the edits forget it when it was theirs and
  // follow their own picture's new number when it was a later one.
  void PictureRemoved(int key, int number);
  // Album `key` was deleted: the edits forget its picture, or follow their album's new key when
  // it was a later one.
  void AlbumDeleted(int key);

 signals:
  void DirtyChanged(bool dirty);

 private:
  int album_key_ = 0;
  int picture_number_ = 0;
  QString path_;
  bool file_name_desc_ = false;
  CaptionTexts shown_;
  bool dirty_ = false;
};

}  // namespace kadrion
