#pragma once

#include <map>

#include "store/store_reader.h"

namespace kadrion {

class AlbumSession;
class ProgramFiles;

// The open album's entries by number, gaps and all: the texts and sounds of the cells and the
// slides without a cell. Read in one pass when a viewer opens and again when the store renumbers
// them; a caption stored by any window is taken from the window that stored it. No step or tick
// reads the database.
class AlbumEntries {
 public:
  // Reads album `key`'s entries; throws what the store throws, leaving the list empty.
  void Read(const ProgramFiles& files, int key);
  // Picture `number`'s entry, or none.
  const Picture* Find(int number) const;
  // Captions of picture `number` of album `key` were stored by one of the session's caption
  // surfaces: its texts as stored become the entry's.
  void TakeStored(const AlbumSession& session, int key, int number);

 private:
  std::map<int, Picture> entries_;
};

}  // namespace kadrion
