#pragma once

#include <map>

#include "store/store_reader.h"

namespace kadrion {

class AlbumSession;
class ProgramFiles;

// What the viewer steps and slides through, by slide number, with the texts and sounds: the open
// album's entries by their numbers, gaps and all (the slides without a cell too), or the search
// results by their places 1, 2, 3 ... Read in one pass when a viewer opens and again when the store
// renumbers them; a caption stored by any window is taken from the window that stored it. No step
// or tick reads the database.
class AlbumEntries {
 public:
  struct Entry {
    int key = 0;     // the album the picture belongs to
    int number = 0;  // its number there
    Picture picture;
  };

  // Reads the open album's entries, or takes the search results the session shows; throws what
  // the store throws, leaving the list empty.
  void Read(const ProgramFiles& files, const AlbumSession& session);
  // The slide number of the session's picture at `index`.
  int SlideNumber(const AlbumSession& session, int index) const;
  // The entry of slide `number`, or none.
  const Entry* EntryOf(int number) const;
  const Picture* Find(int number) const;
  // Captions of picture `number` of album `key` were stored by one of the session's caption
  // surfaces: its texts as stored become the entry's.
  void TakeStored(const AlbumSession& session, int key, int number);

 private:
  std::map<int, Entry> entries_;
  bool results_ = false;
};

}  // namespace kadrion
