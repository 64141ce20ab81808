#include "mainwindow/search_command.h"

#include <QLineEdit>
#include <exception>
#include <utility>
#include <vector>

#include "common/off_thread.h"
#include "mainwindow/album_view.h"
#include "mainwindow/caption_panel.h"
#include "mainwindow/sheet_area.h"
#include "mainwindow/tool_bar.h"
#include "session/album_session.h"
#include "session/program_files.h"
#include "store/caption_search.h"
#include "widgets/error_boundary.h"

namespace kadrion {
namespace {

struct Found {
  std::vector<CaptionMatch> matches;  // those whose file is there
  std::exception_ptr problem;
};

Found SearchStore(const SearchCommand::StoreSearch& search, const std::filesystem::path& database,
                  const std::string& text, const PathMapping& paths) {
  Found found;
  try {
    found.matches = search(database, text, paths);
    // As on an album's sheet, a picture whose file is gone gets no cell.
    std::erase_if(found.matches,
                  [](const CaptionMatch& match) { return !IsExistingFile(match.picture.FileName); });
  } catch (...) {
    found.problem = std::current_exception();
  }
  return found;
}

}  // namespace

SearchCommand::SearchCommand(const MainWindowParts& parts, const WindowBands& bands, AlbumView& album)
    : files_(parts.files), session_(parts.session), boundary_(parts.boundary), bands_(bands), album_(album) {}

void SearchCommand::Connect() {
  QObject* context = &bands_.window;
  // An album opened meanwhile wins over a search still under way.
  QObject::connect(&session_, &AlbumSession::OpenAlbumChanged, context, [this](int key) {
    if (key == 0) return;
    ticket_.MoveOn();
    wait_.End();
  });
  QObject::connect(&session_, &AlbumSession::ResultsShownChanged, context, [this](bool shown) {
    if (shown) return;
    bands_.tool_bar.EndResults();
    bands_.sheet_area.ShowNothingFound(false);
  });
}

void SearchCommand::Search(const QString& text) {
  if (text.trimmed().isEmpty()) return;
  // Leaving the picture for the results is leaving it for good, as switching albums is.
  if (!bands_.caption_panel.ResolvePending()) return;
  if (!session_.ResultsShown() && !Running())
    return_key_ = session_.AlbumShown() ? session_.OpenAlbumKey() : 0;
  const Ticket::Number asked = ticket_.Take();
  wait_.Begin();
  RunOffThread(
      &bands_.window,
      [database = std::filesystem::path(files_.Database().toStdString()), text = text.toStdString(),
       paths = files_.StoredPaths(),
       search = store_search_] { return SearchStore(search, database, text, paths); },
      [this, asked](const Found& found) {
        ++handed_back_;
        if (!ticket_.Current(asked)) return;
        wait_.End();
        if (found.problem) {
          boundary_.Report(&bands_.window, found.problem);
          return;
        }
        std::vector<SessionPicture> pictures;
        std::vector<Picture> entries;
        pictures.reserve(found.matches.size());
        entries.reserve(found.matches.size());
        for (const CaptionMatch& match : found.matches) {
          SessionPicture picture;
          picture.path = QString::fromStdString(match.picture.FileName);
          picture.PictureNumber = match.picture.PictureNumber;
          picture.AlbumKey = match.AlbumKey;
          picture.AlbumName = QString::fromStdString(match.AlbumName);
          pictures.push_back(std::move(picture));
          entries.push_back(match.picture);
        }
        const int count = static_cast<int>(pictures.size());
        album_.ShowFound(std::move(pictures), std::move(entries));
        bands_.tool_bar.ShowResults(count);
        bands_.sheet_area.ShowNothingFound(count == 0);
      });
}

void SearchCommand::Return() {
  // A search still under way is dropped.
  ticket_.MoveOn();
  wait_.End();
  if (!session_.ResultsShown()) {
    bands_.tool_bar.SearchEdit()->clear();
    return;
  }
  if (!bands_.caption_panel.ResolvePending()) return;
  bands_.tool_bar.SearchEdit()->clear();
  album_.ReturnTo(return_key_);
}

}  // namespace kadrion
