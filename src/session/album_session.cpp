#include "session/album_session.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "session/caption_flow.h"

namespace kadrion {

void AlbumSession::SetOpenAlbum(int key) {
  if (key == open_album_key_) return;
  open_album_key_ = key;
  emit OpenAlbumChanged(key);
}

const SessionPicture* AlbumSession::PictureAt(int index) const {
  if (index < 0 || index >= PictureCount()) return nullptr;
  return &pictures_[static_cast<size_t>(index)];
}

void AlbumSession::ResetPictures(std::vector<SessionPicture> pictures, std::map<int, Picture> entries) {
  const bool results_went = std::exchange(results_shown_, false);
  found_.clear();
  entries_ = std::move(entries);
  pictures_ = std::move(pictures);
  emit PicturesReset();
  if (results_went) emit ResultsShownChanged(false);
}

void AlbumSession::ShowFound(std::vector<SessionPicture> pictures, std::vector<Picture> entries) {
  const bool results_came = !std::exchange(results_shown_, true);
  SetSelectedIndex(-1);
  SetOpenAlbum(0);
  entries.resize(pictures.size());
  found_ = std::move(entries);
  entries_.clear();
  pictures_ = std::move(pictures);
  emit PicturesReset();
  if (results_came) emit ResultsShownChanged(true);
}

const Picture* AlbumSession::FoundEntry(int index) const {
  if (!results_shown_ || index < 0 || static_cast<size_t>(index) >= found_.size()) return nullptr;
  return &found_[static_cast<size_t>(index)];
}

int AlbumSession::AlbumKeyAt(int index) const {
  const SessionPicture* picture = PictureAt(index);
  if (picture != nullptr && picture->AlbumKey > 0) return picture->AlbumKey;
  return open_album_key_;
}

const Picture* AlbumSession::EntryOf(int key, int number) const {
  if (results_shown_) {
    for (size_t i = 0; i < found_.size() && i < pictures_.size(); ++i) {
      if (pictures_[i].AlbumKey == key && pictures_[i].PictureNumber == number) return &found_[i];
    }
    return nullptr;
  }
  const auto entry = entries_.find(number);
  return key != open_album_key_ || entry == entries_.end() ? nullptr : &entry->second;
}

Picture* AlbumSession::MutableEntry(int key, int number) {
  return const_cast<Picture*>(EntryOf(key, number));
}

void AlbumSession::CaptionsStored(int key, int number, const CaptionTexts& stored) {
  Picture* entry = MutableEntry(key, number);
  if (entry == nullptr) return;
  entry->Title = stored.Title.toStdString();
  entry->Date = stored.Date.toStdString();
  entry->Description = stored.Description.toStdString();
}

void AlbumSession::PictureSoundStored(int key, int number, const QString& file) {
  if (Picture* entry = MutableEntry(key, number)) entry->SoundFile = file.toStdString();
}

void AlbumSession::AppendPictures(std::vector<SessionPicture> pictures) {
  if (pictures.empty()) return;
  const int first = PictureCount();
  if (!results_shown_) {
    for (const SessionPicture& picture : pictures)
      entries_.insert_or_assign(picture.PictureNumber, Picture{picture.path.toStdString(), {}, {}, {}, {}});
  }
  pictures_.insert(pictures_.end(), std::make_move_iterator(pictures.begin()),
                   std::make_move_iterator(pictures.end()));
  emit PicturesAppended(first, PictureCount() - first);
}

void AlbumSession::RemovePicture(int index) {
  if (index < 0 || index >= PictureCount()) return;
  RemovePictureNumber(pictures_[static_cast<size_t>(index)].PictureNumber);
}

void AlbumSession::RemovePictureNumber(int number) {
  const auto removed =
      std::find_if(pictures_.begin(), pictures_.end(),
                   [number](const SessionPicture& picture) { return picture.PictureNumber == number; });
  const int index = removed == pictures_.end() ? -1 : static_cast<int>(removed - pictures_.begin());
  if (removed != pictures_.end()) pictures_.erase(removed);
  for (SessionPicture& picture : pictures_) {
    if (picture.PictureNumber > number) --picture.PictureNumber;
  }
  std::map<int, Picture> renumbered;
  for (auto& [entry_number, entry] : entries_) {
    if (entry_number != number)
      renumbered.emplace(entry_number > number ? entry_number - 1 : entry_number, std::move(entry));
  }
  entries_ = std::move(renumbered);
  for (CaptionSurface* surface : surfaces_) {
    PendingCaptions& pending = surface->Pending();
    const bool had = pending.HasPicture();
    pending.PictureRemoved(open_album_key_, number);
    if (had && !pending.HasPicture()) surface->ShowPending();
  }
  if (index < 0) return;
  emit PictureRemoved(index);
  FollowRemoval(index);
}

void AlbumSession::FollowRemoval(int index) {
  if (selected_index_ == index) {
    SetSelectedIndex(-1);
  } else if (selected_index_ > index) {
    SetSelectedIndex(selected_index_ - 1);
  }
}

void AlbumSession::AlbumDeleted(int key) {
  for (CaptionSurface* surface : surfaces_) {
    PendingCaptions& pending = surface->Pending();
    const bool had = pending.HasPicture();
    pending.AlbumDeleted(key);
    if (had && !pending.HasPicture()) surface->ShowPending();
  }
  if (key == open_album_key_) {
    SetSelectedIndex(-1);
    ResetPictures({});
    SetAlbumShown(false);
    SetOpenAlbum(0);
  } else if (open_album_key_ > key) {
    SetOpenAlbum(open_album_key_ - 1);
  }
}

void AlbumSession::AddCaptionSurface(CaptionSurface& surface) {
  if (std::find(surfaces_.begin(), surfaces_.end(), &surface) == surfaces_.end())
    surfaces_.push_back(&surface);
}

void AlbumSession::RemoveCaptionSurface(CaptionSurface& surface) {
  surfaces_.erase(std::remove(surfaces_.begin(), surfaces_.end(), &surface), surfaces_.end());
}

void AlbumSession::SetPictureFailed(int index, QSize fallback_size) {
  if (index < 0 || static_cast<size_t>(index) >= pictures_.size()) return;
  SessionPicture& picture = pictures_[static_cast<size_t>(index)];
  // Told again once the fallback pictures were read: the picture takes the fallback's size now known.
  if (picture.failed && picture.natural_size == fallback_size) return;
  picture.failed = true;
  picture.natural_size = fallback_size;
  emit PictureChanged(index);
}

void AlbumSession::SetPictureFacts(int index, const FileFacts& facts) {
  if (index < 0 || static_cast<size_t>(index) >= pictures_.size()) return;
  SessionPicture& picture = pictures_[static_cast<size_t>(index)];
  picture.facts = facts;
  // A failed picture keeps the fallback's size.
  if (!picture.failed && !facts.failure.failed()) picture.natural_size = facts.natural_size;
  emit PictureChanged(index);
}

void AlbumSession::DropMissingPicture(int index) {
  if (index < 0 || index >= PictureCount()) return;
  pictures_.erase(pictures_.begin() + index);
  // A result's entry goes with it: the later results keep their own.
  if (results_shown_ && static_cast<size_t>(index) < found_.size()) found_.erase(found_.begin() + index);
  emit PictureRemoved(index);
  FollowRemoval(index);
  emit MissingPictureDropped();
}

void AlbumSession::SetAlbumHasBackground(bool has) {
  if (has == album_has_background_) return;
  album_has_background_ = has;
  emit AlbumHasBackgroundChanged(has);
}

void AlbumSession::SetSelectedIndex(int index) {
  if (index == selected_index_) return;
  selected_index_ = index;
  emit SelectionChanged(index);
}

void AlbumSession::SetAlbumShown(bool shown) {
  if (shown == album_shown_) return;
  album_shown_ = shown;
  emit AlbumShownChanged(shown);
}

void AlbumSession::SetGridCounts(int columns, int rows) {
  if (columns == column_count_ && rows == row_count_) return;
  column_count_ = columns;
  row_count_ = rows;
  emit GridCountsChanged();
}

void AlbumSession::SetSoundOn(bool on) {
  if (on == sound_on_) return;
  sound_on_ = on;
  emit SoundOnChanged(on);
}

}  // namespace kadrion
