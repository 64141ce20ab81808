#include "mainwindow/window_commands.h"

#include <QAction>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QTimer>
#include <QToolButton>
#include <algorithm>

#include "common/atomic_replace.h"
#include "common/off_thread.h"
#include "common/path_text_qt.h"
#include "dialogs/about_window.h"
#include "dialogs/background_window.h"
#include "dialogs/medium_chooser.h"
#include "dialogs/next_version_window.h"
#include "dialogs/picture_properties.h"
#include "dialogs/properties_window.h"
#include "mainwindow/album_view.h"
#include "mainwindow/picture_menu.h"
#include "mainwindow/sheet_area.h"
#include "mainwindow/thumbnail_sheet.h"
#include "mainwindow/tool_bar.h"
#include "mainwindow/tool_menus.h"
#include "picture/animation_reader.h"
#include "picture/device_pixels.h"
#include "picture/fitted_picture.h"
#include "picture/picture_decoder.h"
#include "platform/removable_media.h"
#include "platform/user_dialogs.h"
#include "session/album_session.h"
#include "session/program_files.h"
#include "store/store_reader.h"
#include "widgets/error_boundary.h"
#include "widgets/themed_dialog.h"
#include "widgets/window_theme.h"

namespace kadrion {

WindowCommands::WindowCommands(const MainWindowParts& parts, const WindowBands& bands,
                               const WindowTheme& theme, AlbumView& album)
    : files_(parts.files),
      session_(parts.session),
      dialogs_(parts.dialogs),
      boundary_(parts.boundary),
      bands_(bands),
      theme_(theme),
      album_(album),
      decoder_(parts.decoder),
      background_view_(parts.decoder),
      find_medium_(&FindRemovableMedia) {
  QObject::connect(
      &background_view_, &FittedPicture::Ready, &bands_.window,
      [this](const QString& file, const QImage& picture, QSize natural, const PictureFailure& failure) {
        RunCommand([&] { BackgroundDecoded(file, picture, natural, failure); });
      });
}

template <typename Command>
void WindowCommands::RunCommand(Command&& command) {
  boundary_.Run(&bands_.window, std::forward<Command>(command));
}

void WindowCommands::Connect(QObject* context) {
  ToolMenus& menus = bands_.tool_menus;
  const auto on = [this, context](QAction* action, void (WindowCommands::*command)()) {
    QObject::connect(action, &QAction::triggered, context,
                     [this, command] { RunCommand([&] { (this->*command)(); }); });
  };
  on(menus.Item("N14"), &WindowCommands::ViewCover);
  on(menus.Item("MenuItem2"), &WindowCommands::ViewBackground);
  on(menus.Item("N9"), &WindowCommands::ShowAbout);
  on(menus.Item("N10"), &WindowCommands::ShowNextVersion);
  on(bands_.picture_menu.Item("N3"), &WindowCommands::SendToDriveA);
  on(bands_.picture_menu.Item("N6"), &WindowCommands::ShowProperties);
}

void WindowCommands::ShowProperties() {
  const int index = session_.SelectedIndex();
  const SessionPicture* chosen = session_.PictureAt(index);
  if (!chosen || index >= bands_.sheet_area.Sheet()->CellCount()) return;
  if (chosen->facts) {
    OpenProperties(index, *chosen->facts);
    return;
  }
  // The sheet has not looked at the file yet (a slow disk): it is looked at here, off this thread,
  // and the window opens with what was found, under the busy pointer meanwhile.
  if (properties_wait_.On()) return;
  properties_wait_.Begin();
  RunOffThread(
      &bands_.window, [path = chosen->path] { return ReadFileFacts(path); },
      [this, index, path = chosen->path](const FileFacts& found) {
        properties_wait_.End();
        // The same picture still chosen: otherwise the user has moved on.
        const SessionPicture* still = session_.PictureAt(session_.SelectedIndex());
        if (session_.SelectedIndex() != index || !still || still->path != path) return;
        RunCommand([&] { OpenProperties(index, found); });
      });
}

void WindowCommands::OpenProperties(int index, const FileFacts& file) {
  const ThumbnailSheet& sheet = *bands_.sheet_area.Sheet();
  const SessionPicture* chosen = session_.PictureAt(index);
  if (!chosen || index >= sheet.CellCount()) return;
  PictureFacts facts;
  facts.path = chosen->path;
  facts.name = NameOf(chosen->path);
  // The size shown (the fallback picture's when the file cannot be shown), else the file's.
  facts.natural_size = chosen->natural_size.isValid() ? chosen->natural_size : file.natural_size;
  facts.bytes = file.bytes;
  facts.animated = file.animated && !chosen->failed;
  // For the screen pixels the picture covers, on a screen of a higher density too.
  const double ratio = std::max(bands_.window.devicePixelRatioF(), 1.0);
  const QSize shown = DevicePixels(PropertiesPictureSize(facts.natural_size), ratio);
  const QImage thumbnail = facts.animated ? QImage() : sheet.CellImage(index);
  if (!thumbnail.isNull()) {
    facts.picture = StretchSmooth(thumbnail, shown);
    facts.picture.setDevicePixelRatio(ratio);
  }
  // A cell whose thumbnail the budget let go, or that is smaller than the window's picture, is
  // decoded again at the size shown, off this thread; the window shows the rest meanwhile.
  const bool decode =
      !facts.animated && (thumbnail.width() < shown.width() || thumbnail.height() < shown.height());
  // A GIF whose cell plays it lends its bytes; otherwise they are read off this thread.
  if (facts.animated) facts.animation = sheet.CellAnimation(index);
  auto* window = new PropertiesWindow(facts, theme_, &bands_.window);
  if (facts.animated && facts.animation.isEmpty()) {
    auto* reader = new AnimationReader(window);
    QObject::connect(reader, &AnimationReader::Ready, window,
                     [window](int, const QString&, const QByteArray& bytes) { window->SetAnimation(bytes); });
    reader->Read(0, chosen->path);
  }
  if (decode) {
    auto* picture = new FittedPicture(decoder_, window);
    QObject::connect(picture, &FittedPicture::Ready, window,
                     [window, ratio](const QString&, QImage image, QSize) {
                       image.setDevicePixelRatio(ratio);
                       window->SetPicture(image);
                     });
    picture->Show(chosen->path, [shown](QSize) { return shown; });
  }
  CentreOnScreen(*window, bands_.window);
  window->show();
}

void WindowCommands::SendToDriveA() {
  const SessionPicture* picture = session_.PictureAt(session_.SelectedIndex());
  if (!picture) return;
  // One copy at a time: the pointer says the one before is still under way.
  if (copy_wait_.On()) return;
  const QString source = picture->path;
  const QString name = NameOf(source);
  copy_wait_.Begin();
  // The media are listed, and the targets looked at, off this thread: a slow stick or a hung mount
  // holds a worker, not the window.
  RunOffThread(
      &bands_.window,
      [find = find_medium_, name] {
        std::vector<MediumTarget> targets;
        for (const QString& medium : find()) {
          const QString target = QDir(medium).filePath(name);
          targets.push_back({medium, target, QFileInfo::exists(target)});
        }
        return targets;
      },
      [this, source](const std::vector<MediumTarget>& targets) {
        copy_wait_.End();
        RunCommand([&] { CopyToMedium(source, targets); });
      });
}

void WindowCommands::CopyToMedium(const QString& source, const std::vector<MediumTarget>& targets) {
  if (targets.empty()) {
    dialogs_.Information(&bands_.window,
                         QStringLiteral("Съёмный диск не найден: вставьте флешку или карту памяти и "
                                        "повторите команду."));
    return;
  }
  auto chosen = targets.begin();
  if (targets.size() > 1) {
    QStringList media;
    for (const MediumTarget& target : targets) media << target.medium;
    MediumChooser chooser(media, theme_, &bands_.window);
    CentreOnScreen(chooser, bands_.window);
    if (dialogs_.RunDialog(chooser) != QDialog::Accepted) return;
    chosen = std::find_if(targets.begin(), targets.end(),
                          [&](const MediumTarget& target) { return target.medium == chooser.Medium(); });
    if (chosen == targets.end()) return;
  }
  if (chosen->exists && !dialogs_.Question(&bands_.window, QStringLiteral("Заменить существующий файл?")))
    return;
  copy_wait_.Begin();
  RunOffThread(
      &bands_.window,
      [source, target = chosen->target] {
        try {
          CopyFileWhole(source.toStdString(), target.toStdString());
          return QString();
        } catch (const std::exception& error) {
          return QString::fromStdString(error.what());
        }
      },
      [this, medium = chosen->medium, target = chosen->target](const QString& problem) {
        copy_wait_.End();
        RunCommand([&] {
          // Said either way: a silent failure would pass for a copy made, and a silent success
          // leaves the user to look for the picture.
          dialogs_.Information(
              &bands_.window,
              problem.isEmpty()
                  ? QStringLiteral("Картинка скопирована: «%1».").arg(QDir::toNativeSeparators(target))
                  : QStringLiteral("Картинка не скопирована на «%1».\n%2").arg(medium, problem));
        });
      });
}

void WindowCommands::ViewCover() {
  album_.ShowCoverWindow();
  QTimer::singleShot(kCoverViewMs, &bands_.window, [this] { EndCoverView(); });
}

void WindowCommands::EndCoverView() { session_.SetCoverMayClose(true); }

void WindowCommands::ViewBackground() {
  const std::optional<AlbumRecord> album =
      FindAlbum(files_.Database().toStdString(), session_.OpenAlbumKey(), files_.StoredPaths());
  if (!album || album->BackgroundFile.empty()) {
    ShowBackgroundWindow(QImage(), QSize());
    return;
  }
  // Looked at and decoded at the size the window shows it, off this thread; the window opens when
  // it is ready (empty when the file is not there).
  background_wait_.Begin();
  background_view_.Show(QString::fromStdString(album->BackgroundFile), &BackgroundWindow::ShownSize);
}

void WindowCommands::BackgroundDecoded(const QString& file, const QImage& picture, QSize natural,
                                       const PictureFailure& failure) {
  background_wait_.End();
  if (picture.isNull() && !NoFileThere(failure)) {
    dialogs_.Information(
        &bands_.window,
        QStringLiteral("Фон не показан: файл «%1» повреждён или не является картинкой.").arg(file));
  }
  ShowBackgroundWindow(picture, natural);
}

void WindowCommands::ShowBackgroundWindow(const QImage& picture, QSize natural) {
  BackgroundWindow window(picture, natural, &bands_.window);
  CentreOnScreen(window, bands_.window);
  dialogs_.RunDialog(window);
}

void WindowCommands::ShowAbout() {
  auto* window =
      new AboutWindow([](const QUrl& url) { return QDesktopServices::openUrl(url); }, &bands_.window);
  CentreOnScreen(*window, bands_.window);
  window->show();
}

void WindowCommands::ShowNextVersion() {
  NextVersionWindow window(files_.NextVersion(), &bands_.window);
  CentreOnScreen(window, bands_.window);
  dialogs_.RunDialog(window);
}

}  // namespace kadrion
