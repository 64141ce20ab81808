#include "viewer/album_entries.h"

#include "session/album_session.h"
#include "session/caption_flow.h"
#include "session/program_files.h"

namespace kadrion {

void AlbumEntries::Read(const ProgramFiles& files, int key) {
  entries_.clear();
  for (AlbumPicture& entry :
       ReadAlbumEntries(files.Database().toStdString(), key, files.StoredPaths()).pictures)
    entries_.emplace(entry.PictureNumber, std::move(entry));
}

const Picture* AlbumEntries::Find(int number) const {
  const auto it = entries_.find(number);
  return it == entries_.end() ? nullptr : &it->second;
}

void AlbumEntries::TakeStored(const AlbumSession& session, int key, int number) {
  const auto entry = entries_.find(number);
  if (entry == entries_.end()) return;
  for (CaptionSurface* surface : session.CaptionSurfaces()) {
    const PendingCaptions& pending = surface->Pending();
    if (pending.AlbumKey() != key || pending.PictureNumber() != number || pending.CaptionsDirty()) continue;
    const CaptionTexts stored = pending.StoredTexts();
    entry->second.Title = stored.Title.toStdString();
    entry->second.Date = stored.Date.toStdString();
    entry->second.Description = stored.Description.toStdString();
    return;
  }
}

}  // namespace kadrion
