#include "viewer/album_entries.h"

#include "session/album_session.h"
#include "session/caption_flow.h"
#include "session/program_files.h"

namespace kadrion {

void AlbumEntries::Read(const ProgramFiles& files, const AlbumSession& session) {
  entries_.clear();
  results_ = session.ResultsShown();
  if (results_) {
    // The results span several albums, whose numbers meet: the slides count by place.
    for (int i = 0; i < session.PictureCount(); ++i) {
      const SessionPicture& picture = *session.PictureAt(i);
      const Picture* found = session.FoundEntry(i);
      entries_.emplace(i + 1, Entry{picture.AlbumKey, picture.PictureNumber, found ? *found : Picture{}});
    }
    return;
  }
  const int key = session.OpenAlbumKey();
  for (AlbumPicture& entry :
       ReadAlbumEntries(files.Database().toStdString(), key, files.StoredPaths()).pictures) {
    const int number = entry.PictureNumber;
    entries_.emplace(number, Entry{key, number, std::move(entry)});
  }
}

int AlbumEntries::SlideNumber(const AlbumSession& session, int index) const {
  if (results_) return index + 1;
  const SessionPicture* picture = session.PictureAt(index);
  return picture ? picture->PictureNumber : 0;
}

const AlbumEntries::Entry* AlbumEntries::EntryOf(int number) const {
  const auto it = entries_.find(number);
  return it == entries_.end() ? nullptr : &it->second;
}

const Picture* AlbumEntries::Find(int number) const {
  const Entry* entry = EntryOf(number);
  return entry ? &entry->picture : nullptr;
}

void AlbumEntries::TakeStored(const AlbumSession& session, int key, int number) {
  for (auto& [slide, entry] : entries_) {
    if (entry.key != key || entry.number != number) continue;
    for (CaptionSurface* surface : session.CaptionSurfaces()) {
      const PendingCaptions& pending = surface->Pending();
      if (pending.AlbumKey() != key || pending.PictureNumber() != number || pending.CaptionsDirty()) continue;
      const CaptionTexts stored = pending.StoredTexts();
      entry.picture.Title = stored.Title.toStdString();
      entry.picture.Date = stored.Date.toStdString();
      entry.picture.Description = stored.Description.toStdString();
      break;
    }
  }
}

}  // namespace kadrion
