#include "viewer/album_entries.h"

#include "session/album_session.h"

namespace kadrion {

int AlbumEntries::SlideNumber(int index) const {
  // The results span several albums, whose numbers meet: the slides count by place.
  if (session_.ResultsShown()) return index + 1;
  const SessionPicture* picture = session_.PictureAt(index);
  return picture ? picture->PictureNumber : 0;
}

AlbumEntries::Entry AlbumEntries::EntryOf(int number) const {
  if (!session_.ResultsShown()) {
    const int key = session_.OpenAlbumKey();
    return {key, number, session_.EntryOf(key, number)};
  }
  const SessionPicture* picture = session_.PictureAt(number - 1);
  if (picture == nullptr) return {};
  return {picture->AlbumKey, picture->PictureNumber, session_.FoundEntry(number - 1)};
}

}  // namespace kadrion
