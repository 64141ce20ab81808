#pragma once

#include "store/store_reader.h"

namespace kadrion {

class AlbumSession;

// What the viewer steps and slides through, by slide number, with the texts and sounds: the open
// album's entries by their numbers, gaps and all (the slides without a cell too), or the search
// results by their places 1, 2, 3 ... It reads the session's copy of the entries, which the caption
// flow keeps in step with the store: no step or tick reads the database.
class AlbumEntries {
 public:
  struct Entry {
    int key = 0;                       // the album the picture belongs to
    int number = 0;                    // its number there
    const Picture* picture = nullptr;  // none when the slide has no entry
  };

  explicit AlbumEntries(const AlbumSession& session) : session_(session) {}

  // The slide number of the session's picture at `index`.
  int SlideNumber(int index) const;
  // The entry of slide `number`.
  Entry EntryOf(int number) const;
  const Picture* Find(int number) const { return EntryOf(number).picture; }

 private:
  const AlbumSession& session_;
};

}  // namespace kadrion
