#include "session/album_session.h"

namespace kadrion {

void AlbumSession::SetOpenAlbum(int key) {
  if (key == open_album_key_) return;
  open_album_key_ = key;
  emit OpenAlbumChanged(key);
}

void AlbumSession::SetPictures(std::vector<SessionPicture> pictures) { pictures_ = std::move(pictures); }

void AlbumSession::AddPicture(SessionPicture picture) { pictures_.push_back(std::move(picture)); }

void AlbumSession::RemovePicture(int index) {
  if (index < 0 || static_cast<size_t>(index) >= pictures_.size()) return;
  pictures_.erase(pictures_.begin() + index);
}

void AlbumSession::SetPictureFailed(int index, QSize fallback_size) {
  if (index < 0 || static_cast<size_t>(index) >= pictures_.size()) return;
  SessionPicture& picture = pictures_[static_cast<size_t>(index)];
  if (picture.failed) return;
  picture.failed = true;
  picture.natural_size = fallback_size;
  emit PictureChanged(index);
}

void AlbumSession::SetPictureSize(int index, QSize natural_size) {
  if (index < 0 || static_cast<size_t>(index) >= pictures_.size()) return;
  SessionPicture& picture = pictures_[static_cast<size_t>(index)];
  if (!picture.failed) picture.natural_size = natural_size;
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

void AlbumSession::SetSoundOn(bool on) {
  if (on == sound_on_) return;
  sound_on_ = on;
  emit SoundOnChanged(on);
}

}  // namespace kadrion
