#pragma once

#include <QString>
#include <filesystem>
#include <functional>
#include <string_view>
#include <vector>

#include "common/off_thread.h"
#include "mainwindow/window_parts.h"
#include "store/caption_search.h"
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
  // The searches that came back from their thread, shown or dropped.
  int HandedBack() const { return handed_back_; }

  using StoreSearch = std::function<std::vector<CaptionMatch>(const std::filesystem::path&, std::string_view,
                                                              const PathMapping&)>;
  // How the store is searched (on the worker thread): SearchCaptions unless a test says otherwise.
  void SetStoreSearch(StoreSearch search) { store_search_ = std::move(search); }

 private:
  const ProgramFiles& files_;
  AlbumSession& session_;
  ErrorBoundary& boundary_;
  WindowBands bands_;
  AlbumView& album_;
  int return_key_ = 0;  // the album shown before the results (0: the start page)
  Ticket ticket_;       // a search's results are shown only while no later search or album came
  int handed_back_ = 0;
  StoreSearch store_search_ = &SearchCaptions;
  WaitCursor wait_;
};

}  // namespace kadrion
