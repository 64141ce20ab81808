/*
 * Tracks which picture a window's caption edits belong to and what they were loaded with. Load and
 * Forget set or clear that picture. Store writes through SaveCaptions and makes the edited texts
 * the loaded ones, and StoredTexts and Reload carry another window's store into these edits. Under
 * FileNameDesc the description is shown with a file-name prefix, which is stripped again before
 * storing. AlbumDeleted and PictureRemoved keep the key and number pointing at the same picture
 * when the store renumbers.
 */
#include "session/pending_captions.h"

#include "common/path_text_qt.h"
#include "session/program_files.h"
#include "store/store_rewrite.h"
#include "store/text255.h"

namespace kadrion {

QString FileNamePrefix(const QString& picture_path) {
  const QString name = NameOf(picture_path);
  // Drops the last four characters of the name and adds a blank, so "beach.jpg" gives "beach ".
  return name.left(name.size() - 4) + ' ';
}

QString DescriptionShown(const QString& picture_path, const QString& stored) {
  return FileNamePrefix(picture_path) + stored;
}

QString DescriptionToStore(const QString& picture_path, const QString& shown) {
  const QString prefix = FileNamePrefix(picture_path);
  return shown.startsWith(prefix) ? shown.mid(prefix.size()) : shown;
}

QString OneLineText(const QString& text) {
  QString line = text;
  for (QChar& c : line) {
    if (c.category() == QChar::Other_Control || c.category() == QChar::Separator_Line ||
        c.category() == QChar::Separator_Paragraph) {
      c = u' ';
    }
  }
  return line;
}

void PendingCaptions::Load(int key, int number, const QString& path, const CaptionTexts& stored,
                           bool file_name_desc) {
  album_key_ = key;
  picture_number_ = number;
  path_ = path;
  file_name_desc_ = file_name_desc;
  shown_ = stored;
  if (file_name_desc) shown_.Description = DescriptionShown(path, stored.Description);
  // Loading always leaves the edits clean.
  SetCaptionsDirty(false);
}

void PendingCaptions::Forget() {
  album_key_ = 0;
  picture_number_ = 0;
  path_.clear();
  shown_ = {};
  SetCaptionsDirty(false);
}

void PendingCaptions::SetCaptionsDirty(bool dirty) {
  // DirtyChanged is emitted only on a real change.
  if (dirty == dirty_) return;
  dirty_ = dirty;
  emit DirtyChanged(dirty);
}

QString PendingCaptions::StoredDescription(const QString& shown) const {
  return file_name_desc_ ? DescriptionToStore(path_, shown) : shown;
}

PendingCaptions::StoreOutcome PendingCaptions::Store(const ProgramFiles& files, const CaptionTexts& edited) {
  const QString description = StoredDescription(edited.Description);
  const Captions captions{edited.Title.toStdString(), edited.Date.toStdString(), description.toStdString()};
  const SaveCaptionsResult result =
      SaveCaptions(files.Folder().toStdString(), album_key_, picture_number_, captions);
  // On a failed write, shown_ and the dirty flag stay as they were, so the texts stay pending.
  if (result.status == SaveCaptionsStatus::kWriteFailed) return StoreOutcome::kWriteFailed;
  // What is stored is now what the edits hold as loaded: scrolling brings these texts back.
  shown_ = edited;
  SetCaptionsDirty(false);
  return StoreOutcome::kStored;
}

CaptionTexts PendingCaptions::StoredTexts() const {
  // shown_ holds the description with its prefix, so the prefix is stripped here.
  return {shown_.Title, shown_.Date, StoredDescription(shown_.Description)};
}

void PendingCaptions::Reload(const CaptionTexts& stored) {
  Load(album_key_, picture_number_, path_, stored, file_name_desc_);
}

void PendingCaptions::AlbumDeleted(int key) {
  if (key == album_key_) {
    Forget();
  } else if (album_key_ > key) {
    // Later albums move down by one: edits on album 5 follow to album 4 when album 3 is deleted.
    --album_key_;
  }
}

void PendingCaptions::PictureRemoved(int key, int number) {
  if (key != album_key_) return;
  if (picture_number_ == number) {
    Forget();
  } else if (picture_number_ > number) {
    // Edits on picture 7 move to 6 when picture 4 of the same album is removed; earlier pictures
    // keep their numbers.
    --picture_number_;
  }
}

}  // namespace kadrion
