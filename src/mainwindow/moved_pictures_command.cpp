#include "mainwindow/moved_pictures_command.h"

#include <QProgressDialog>
#include <algorithm>

#include "dialogs/moved_pictures_question.h"
#include "mainwindow/caption_panel.h"
#include "platform/user_dialogs.h"
#include "session/album_session.h"
#include "session/caption_flow.h"
#include "session/program_files.h"
#include "widgets/error_boundary.h"
#include "widgets/themed_dialog.h"

namespace kadrion {
namespace {

int CountFound(const MovedSearch& search, size_t from, size_t to) {
  return static_cast<int>(std::count_if(search.found.begin() + static_cast<std::ptrdiff_t>(from),
                                        search.found.begin() + static_cast<std::ptrdiff_t>(to),
                                        [](const auto& found) { return found.has_value(); }));
}

}  // namespace

MovedPicturesCommand::MovedPicturesCommand(const MainWindowParts& parts, const WindowBands& bands,
                                           const WindowTheme& theme, std::function<void()> redisplay)
    : files_(parts.files),
      session_(parts.session),
      flow_(parts.flow),
      dialogs_(parts.dialogs),
      boundary_(parts.boundary),
      bands_(bands),
      theme_(theme),
      redisplay_(std::move(redisplay)) {}

MovedPicturesCommand::~MovedPicturesCommand() = default;

void MovedPicturesCommand::Run() {
  if (Running() || session_.OpenAlbumKey() < 1) return;
  // The store is rewritten and the album shown again: what is typed goes first.
  if (!flow_.MayLeave(bands_.caption_panel)) return;
  const std::optional<QString> folder =
      dialogs_.ChooseFolder(&bands_.window, QString(), QStringLiteral("Где теперь картинки?"));
  if (!folder || folder->isEmpty()) return;
  Start(*folder);
}

void MovedPicturesCommand::Start(const QString& folder) {
  auto shared = std::make_shared<Shared>();
  key_ = session_.OpenAlbumKey();
  const std::filesystem::path database = files_.Database().toStdString();
  const std::filesystem::path root = folder.toStdString();
  auto work = [shared, database, root, key = key_,
               paths = files_.StoredPaths()](const std::atomic<bool>& cancel) {
    MissingPictures missing = FindMissingPictures(database, key, paths);
    std::vector<MissingPicture> wanted;
    for (const auto* list : {&missing.in_album, &missing.in_other_albums}) {
      for (const std::string& path : *list) wanted.push_back({path, std::nullopt});
    }
    MovedSearch search;
    if (!wanted.empty()) {
      search = FindMovedPictures(root, wanted, [&](std::size_t folders) {
        shared->folders = folders;
        return !cancel.load();
      });
    }
    std::lock_guard lock(shared->mutex);
    shared->missing = std::move(missing);
    shared->search = std::move(search);
  };
  ProgressJob::Look look{QStringLiteral("FindMovedProgress"), QStringLiteral("Поиск картинок"),
                         QStringLiteral("Ход поиска картинок"),
                         QStringLiteral("Поиск в папке %1…").arg(folder)};
  look.busy = true;
  job_ = std::make_unique<ProgressJob>(
      &bands_.window, look, std::move(work),
      [shared](QProgressDialog& dialog) {
        dialog.setLabelText(QStringLiteral("Просмотрено папок: %1").arg(shared->folders.load()));
      },
      [this, shared](std::exception_ptr error) { Finish(*shared, error); });
}

void MovedPicturesCommand::Finish(Shared& shared, std::exception_ptr error) {
  std::optional<MissingPictures> missing;
  std::optional<MovedSearch> search;
  {
    std::lock_guard lock(shared.mutex);
    missing = std::move(shared.missing);
    search = std::move(shared.search);
  }
  if (error) {
    boundary_.Report(&bands_.window, error);
    return;
  }
  // The album was left meanwhile, or the search was cancelled: nothing more to ask.
  if (!missing || !search || search->cancelled || session_.OpenAlbumKey() != key_) return;
  if (missing->in_album.empty()) {
    dialogs_.Information(&bands_.window, QStringLiteral("У всех картинок альбома есть файлы."));
    return;
  }
  boundary_.Run(&bands_.window, [&] { Fix(*missing, *search); });
}

void MovedPicturesCommand::Fix(const MissingPictures& missing, const MovedSearch& search) {
  const size_t in_album = missing.in_album.size();
  const int found = CountFound(search, 0, in_album);
  const int found_elsewhere = CountFound(search, in_album, search.found.size());
  const int total = static_cast<int>(in_album);
  if (found == 0 && found_elsewhere == 0) {
    dialogs_.Information(&bands_.window, QStringLiteral("Найдено 0 из %1.").arg(total));
    return;
  }
  bool other_albums = false;
  if (found_elsewhere > 0) {
    MovedPicturesQuestion question(found, total, found_elsewhere, theme_, &bands_.window);
    CentreOnScreen(question, bands_.window);
    if (dialogs_.RunDialog(question) != QDialog::Accepted) return;
    other_albums = question.OtherAlbums();
  } else if (!dialogs_.Question(&bands_.window, MovedPicturesQuestionText(found, total))) {
    return;
  }
  std::vector<PathMove> moves;
  const size_t end = other_albums ? search.found.size() : in_album;
  for (size_t i = 0; i < end; ++i) {
    if (!search.found[i]) continue;
    const std::string& from = i < in_album ? missing.in_album[i] : missing.in_other_albums[i - in_album];
    moves.push_back({from, *search.found[i]});
  }
  const PathRewriteReport report = RewritePicturePaths(files_.Folder().toStdString(), moves,
                                                       other_albums ? 0 : key_, {}, files_.StoredPaths());
  redisplay_();
  if (!report.left.empty()) {
    QString text = QStringLiteral(
        "Эти пути длиннее 255 байт или не записываются в кодировке "
        "Windows-1251, они оставлены как были:");
    for (const std::string& left : report.left) text += '\n' + QString::fromStdString(left);
    dialogs_.Information(&bands_.window, text);
  }
}

}  // namespace kadrion
