#include "mainwindow/album_view.h"

#include <QApplication>
#include <QComboBox>
#include <QScreen>
#include <QScrollBar>
#include <QStatusBar>

#include "common/path_text_qt.h"
#include "cover/cover_window.h"
#include "dialogs/add_album_dialog.h"
#include "mainwindow/caption_panel.h"
#include "mainwindow/picture_menu.h"
#include "mainwindow/sheet_area.h"
#include "mainwindow/sound_control.h"
#include "mainwindow/start_page.h"
#include "mainwindow/thumbnail_sheet.h"
#include "mainwindow/tool_bar.h"
#include "options/option_keys.h"
#include "options/options_file.h"
#include "picture/decode_service.h"
#include "platform/user_dialogs.h"
#include "session/album_session.h"
#include "session/options_in_effect.h"
#include "session/pending_captions.h"
#include "session/program_files.h"
#include "store/store_reader.h"
#include "widgets/error_boundary.h"
#include "widgets/themed_dialog.h"

namespace kadrion {
namespace {

const QString kPleaseWait = QStringLiteral("Подождите пожалуйста");

}  // namespace

AlbumView::AlbumView(const MainWindowParts& parts, const WindowBands& bands, const WindowTheme& theme,
                     SoundControl& sound)
    : files_(parts.files),
      session_(parts.session),
      options_(parts.options),
      dialogs_(parts.dialogs),
      boundary_(parts.boundary),
      bands_(bands),
      theme_(theme),
      sound_(sound),
      decoder_(parts.decoder),
      commands_(parts.files, parts.dialogs, parts.boundary) {
  QObject::connect(&session_, &AlbumSession::MissingPictureDropped, &bands_.window,
                   [this] { ShowMissingPictures(missing_ + 1, total_); });
}

void AlbumView::BeginWait() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  bands_.status_bar.showMessage(kPleaseWait);
}

void AlbumView::EndWait() {
  bands_.status_bar.clearMessage();
  QApplication::restoreOverrideCursor();
}

std::vector<AlbumListItem> AlbumView::ReadAlbums() {
  std::vector<AlbumListItem> albums;
  boundary_.Run(&bands_.window,
                [&] { albums = ReadAlbumList(files_.Database().toStdString(), files_.StoredPaths()); });
  return albums;
}

void AlbumView::LoadAlbumList() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const std::vector<AlbumListItem> albums = ReadAlbums();
  bands_.tool_bar.ListAlbums(albums);
  bands_.start_page.ShowAlbums(albums, options_.IconSize);
  // The selector keeps showing the open album; with none open it shows nothing until one is picked.
  QComboBox* selector = bands_.tool_bar.AlbumSelector();
  if (session_.AlbumShown() && session_.OpenAlbumKey() <= selector->count())
    selector->setCurrentIndex(session_.OpenAlbumKey() - 1);
  QApplication::restoreOverrideCursor();
}

void AlbumView::CoverChanged() {
  const std::vector<AlbumListItem> albums = ReadAlbums();
  const int index = session_.OpenAlbumKey() - 1;
  if (index < 0 || static_cast<size_t>(index) >= albums.size()) return;
  QStringList candidates;
  for (const std::string& file : albums[static_cast<size_t>(index)].CoverCandidates())
    candidates.append(QString::fromStdString(file));
  bands_.start_page.ChangeCover(index, candidates);
}

void AlbumView::ShowCoverWindow() {
  session_.SetCoverMayClose(false);
  // Sized from the whole screen the window is on, centred on its work area.
  const QScreen* on = bands_.window.screen();
  const QRect screen_rect = on ? on->geometry() : QRect(0, 0, 1024, 768);
  // A cover still waiting for its picture has been overtaken: only the newest one shows.
  if (waiting_cover_ && !waiting_cover_->Loaded()) waiting_cover_->deleteLater();
  waiting_cover_ =
      CoverWindow::ShowCover(files_, session_, decoder_, session_.OpenAlbumKey() - 1, screen_rect.size(),
                             on ? on->availableGeometry() : screen_rect, &bands_.window);
}

void AlbumView::OpenSelectedAlbum(int index) {
  if (index < 0) return;
  bands_.caption_panel.show();
  if (!bands_.caption_panel.ResolvePending()) {
    // The edits stay with their picture: so does the album.
    bands_.tool_bar.AlbumSelector()->setCurrentIndex(session_.OpenAlbumKey() - 1);
    return;
  }
  session_.SetSelectedIndex(-1);
  session_.SetOpenAlbum(index + 1);
  ShowCoverWindow();
  // Search results on the sheet go first: they are no album to show again.
  if (session_.ResultsShown()) ClearCells();
  if (session_.AlbumShown()) {
    RedisplayAlbum();
  } else {
    bands_.start_page.hide();
    ShowAlbum();
  }
  bands_.tool_bar.EnableAlbumCommands(true);
  bands_.caption_panel.Forget();
  // One walking the selector with the keys goes on walking it.
  if (!bands_.tool_bar.AlbumSelectorWalked()) bands_.sheet_area.Sheet()->setFocus();
}

void AlbumView::OpenAlbum(int key) {
  bands_.start_page.hide();
  bands_.caption_panel.show();
  bands_.tool_bar.AlbumSelector()->setCurrentIndex(key - 1);
  session_.SetOpenAlbum(key);
  ShowCoverWindow();
  ShowAlbum();
  bands_.tool_bar.EnableAlbumCommands(true);
  bands_.sheet_area.Sheet()->setFocus();
}

void AlbumView::ShowAlbum() {
  BeginWait();
  const int key = session_.OpenAlbumKey();
  const std::filesystem::path database = files_.Database().toStdString();
  std::vector<SessionPicture> pictures;
  std::map<int, Picture> entries;
  // What went wrong is told once the cells are built and the cover window may go, so that the
  // message does not wait hidden under the cover, which stays on top.
  std::exception_ptr problem;
  sound_.CloseMusic();
  try {
    if (const std::optional<AlbumRecord> album = FindAlbum(database, key, files_.StoredPaths())) {
      sound_.StartAlbumMusic(QString::fromStdString(album->MusicFile));
      background_bitmap_ = QImage();
      other_kind_is_background_ = false;
      const SheetArea::BackgroundStart background = bands_.sheet_area.LoadBackground(
          album->BackgroundFile, bands_.start_page.Fill(), PictureRule(options_.AllFormats));
      if (background == SheetArea::BackgroundStart::kNone) session_.SetAlbumHasBackground(false);
    }
    AlbumPictures album = ReadAlbumEntries(database, key, files_.StoredPaths());
    // Every picture gets a cell at once; one whose file turns out to be missing leaves the list
    // when the sheet has looked at it, off this thread, and takes no place.
    const size_t shown = NumberedRun(album.pictures);
    for (size_t i = 0; i < album.pictures.size(); ++i) {
      AlbumPicture& picture = album.pictures[i];
      if (i < shown)
        pictures.push_back({QString::fromStdString(picture.FileName), picture.PictureNumber, {}});
      entries.emplace(picture.PictureNumber, std::move(picture));
    }
    // An album whose folder moved would look empty: the strip tells how many have no file.
    ShowMissingPictures(0, static_cast<int>(shown));
    // The pictures read before damage are shown; the damage is told once.
    if (album.damage) throw *album.damage;
  } catch (...) {
    problem = std::current_exception();
  }
  session_.ResetPictures(std::move(pictures), std::move(entries));
  session_.SetAlbumShown(true);
  EndWait();
  session_.SetCoverMayClose(true);
  if (problem) boundary_.Report(&bands_.window, problem);
}

void AlbumView::LayBackground(const std::string& file) {
  background_bitmap_ = QImage();
  other_kind_is_background_ = true;
  // Otherwise ShowBackground or ShowOtherKindBackground follows.
  if (bands_.sheet_area.LoadBackground(file, bands_.start_page.Fill(), PictureRule(options_.AllFormats)) ==
      SheetArea::BackgroundStart::kNone)
    session_.SetAlbumHasBackground(false);
}

void AlbumView::ShowOtherKindBackground() {
  if (other_kind_is_background_) session_.SetAlbumHasBackground(true);
}

void AlbumView::ShowBackground(const QImage& picture, const QString& problem) {
  background_bitmap_ = picture;
  session_.SetAlbumHasBackground(!picture.isNull());
  if (!problem.isEmpty()) dialogs_.Information(&bands_.window, problem);
}

void AlbumView::ShowMissingPictures(int missing, int total) {
  missing_ = missing;
  total_ = total;
  bands_.sheet_area.ShowMissingPictures(missing, total);
  bands_.picture_menu.SetMissingPictures(missing > 0);
}

void AlbumView::ClearCells() {
  BeginWait();
  ShowMissingPictures(0, 0);
  session_.ResetPictures({});
  bands_.sheet_area.CancelBackground();
  EndWait();
}

void AlbumView::RedisplayAlbum() {
  // Search results are no album to show again.
  if (!session_.AlbumShown() || session_.ResultsShown()) return;
  ClearCells();
  bands_.sheet_area.ScrollTo(0);
  ShowAlbum();
}

void AlbumView::ShowFound(std::vector<SessionPicture> pictures, std::vector<Picture> entries) {
  ClearCells();
  sound_.CloseMusic();
  LayBackground({});
  bands_.start_page.hide();
  bands_.caption_panel.show();
  bands_.caption_panel.Forget();
  bands_.sheet_area.ScrollTo(0);
  session_.ShowFound(std::move(pictures), std::move(entries));
  session_.SetAlbumShown(true);
  session_.SetCoverMayClose(true);
}

void AlbumView::ReturnTo(int key) {
  bands_.caption_panel.Forget();
  ClearCells();
  QComboBox* selector = bands_.tool_bar.AlbumSelector();
  if (key < 1 || key > selector->count()) {
    session_.SetAlbumShown(false);
    ShowStartPage();
    return;
  }
  selector->setCurrentIndex(key - 1);
  session_.SetOpenAlbum(key);
  bands_.sheet_area.ScrollTo(0);
  ShowAlbum();
  bands_.tool_bar.EnableAlbumCommands(true);
}

void AlbumView::Close() {
  ClearCells();
  background_bitmap_ = QImage();
}

void AlbumView::AddAlbum() { AddAlbumFrom({}); }

void AlbumView::AddAlbumFrom(const QString& path) {
  AddAlbumDialog dialog(dialogs_, theme_, &bands_.window);
  CentreOnScreen(dialog, bands_.window);
  dialog.SetAllFormats(options_.AllFormats, [this] { return TurnOnAllFormats(); });
  if (!path.isEmpty()) dialog.TakeDroppedPath(path);
  if (dialogs_.RunDialog(dialog) != QDialog::Accepted) return;
  const std::optional<AddedPictures> added =
      commands_.AddAlbum(&bands_.window, dialog.AlbumName(), dialog.Folder(), dialog.IncludeSubfolders(),
                         PictureRule(options_.AllFormats));
  if (!added) return;
  LoadAlbumList();
  commands_.ReportUnstorable(&bands_.window, added->unstorable);
  QComboBox* selector = bands_.tool_bar.AlbumSelector();
  if (options_.StartOpen && selector->count() > 0) {
    const int last = selector->count() - 1;
    selector->setCurrentIndex(last);
    OpenSelectedAlbum(last);
  }
}

bool AlbumView::TurnOnAllFormats() {
  const bool stored = boundary_.Run(&bands_.window, [this] {
    OptionsFile file(files_.Options().toStdString());
    Write(file, kAllFormats, true);
  });
  if (stored) {
    options_.AllFormats = true;
    decoder_.SetPictureRule(FormatRule::kAllFormats);
  }
  return stored;
}

void AlbumView::AddPictures() {
  const int key = session_.OpenAlbumKey();
  const bool looking =
      commands_.AddPictures(&bands_.window, key, [this, key](std::optional<AddedPictures> added) {
        add_wait_.End();
        // Stored in the album they were chosen for; shown while it is still the open one.
        if (added && session_.OpenAlbumKey() == key) ShowAddedPictures(*added);
      });
  if (looking) add_wait_.Begin();
}

void AlbumView::ShowAddedPictures(const AddedPictures& added) {
  std::vector<SessionPicture> pictures;
  for (size_t i = 0; i < added.stored.size(); ++i)
    pictures.push_back({QString::fromStdString(added.stored[i]), added.numbers[i], {}});
  // A chosen file gone meanwhile leaves again once the sheet has looked at it, counted as missing.
  total_ += static_cast<int>(pictures.size());
  session_.AppendPictures(std::move(pictures));
  commands_.ReportUnstorable(&bands_.window, added.unstorable);
}

void AlbumView::DeleteAlbum() {
  const int key = session_.OpenAlbumKey();
  const AlbumCommands::Deletion deletion = commands_.DeleteAlbum(&bands_.window, key);
  if (deletion == AlbumCommands::Deletion::kDeclined) return;
  // Every window's captions follow the store: the album's pictures are gone, later albums moved up.
  if (deletion == AlbumCommands::Deletion::kDeleted) session_.AlbumDeleted(key);
  bands_.caption_panel.Forget();
  session_.SetSelectedIndex(-1);
  // Whatever happened, show what the database now holds.
  ClearCells();
  session_.SetAlbumShown(false);
  session_.SetOpenAlbum(0);
  LoadAlbumList();
  ShowStartPage();
}

void AlbumView::ShowStartPage() {
  bands_.start_page.show();
  bands_.start_page.raise();
  bands_.tool_bar.EnableAlbumCommands(false);
  bands_.caption_panel.hide();
}

void AlbumView::RemovePictureAsked() {
  if (session_.ResultsShown()) return;
  const SessionPicture* picture = session_.PictureAt(session_.SelectedIndex());
  if (!picture) return;
  if (!dialogs_.Question(&bands_.window,
                         QStringLiteral("Удалить картинку «%1» из альбома?\nФайл останется на диске.")
                             .arg(NameOf(picture->path))))
    return;
  RemovePicture(false);
}

void AlbumView::RemovePicture(bool delete_file) {
  // A search result belongs to no album on the sheet: nothing is taken out of one from there.
  if (session_.ResultsShown()) return;
  const SessionPicture* picture = session_.PictureAt(session_.SelectedIndex());
  if (!picture) return;
  const int number = picture->PictureNumber;
  const QString path = picture->path;
  if (!commands_.RemovePicture(&bands_.window, session_.OpenAlbumKey(), number, path, delete_file)) return;
  // The cells, and every window's edits, follow: the edits take their picture's new number or forget
  // the removed one, so they are never stored into the picture that has taken its number.
  session_.RemovePictureNumber(number);
  session_.SetSelectedIndex(-1);
}

}  // namespace kadrion
