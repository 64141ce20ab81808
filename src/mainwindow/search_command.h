#pragma once

#include <QString>

#include "mainwindow/window_parts.h"
#include "widgets/wait_cursor.h"

namespace kadrion {

class AlbumView;

// Searching every album's captions from the toolbar's search field: the pictures found take the
// sheet as a temporary album ("Найдено: N"), and the album shown before comes back after. The
// database is read off the interface thread, with the check that each picture's file is there.
// No widget of its own.
class SearchCommand {
 public:
  SearchCommand(const MainWindowParts& parts, const WindowBands& bands, AlbumView& album);

  // The field and the session's signals: called once the window is made.
  void Connect();
  // Enter in the field: searches for `text`; a blank text leaves the results shown.
  void Search(const QString& text);
  // Escape in the field: the album shown before the search comes back.
  void Return();
  // A search is under way.
  bool Running() const { return wait_.On(); }

 private:
  const ProgramFiles& files_;
  AlbumSession& session_;
  ErrorBoundary& boundary_;
  WindowBands bands_;
  AlbumView& album_;
  int return_key_ = 0;  // the album shown before the results (0: the start page)
  int generation_ = 0;  // a search's results are shown only while no later search or album came
  WaitCursor wait_;
};

}  // namespace kadrion
