#include "mainwindow/window_commands.h"

#include <QAction>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QTimer>
#include <QToolButton>

#include "common/atomic_replace.h"
#include "common/path_text_qt.h"
#include "dialogs/about_window.h"
#include "dialogs/background_window.h"
#include "dialogs/next_version_window.h"
#include "dialogs/picture_properties.h"
#include "dialogs/properties_window.h"
#include "mainwindow/album_view.h"
#include "mainwindow/picture_menu.h"
#include "mainwindow/sheet_area.h"
#include "mainwindow/thumbnail_sheet.h"
#include "mainwindow/tool_bar.h"
#include "mainwindow/tool_menus.h"
#include "picture/device_pixels.h"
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
      find_medium_(&FindRemovableMedium) {}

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
  const ThumbnailSheet& sheet = *bands_.sheet_area.Sheet();
  const int index = session_.SelectedIndex();
  const SessionPicture* chosen = session_.PictureAt(index);
  if (!chosen || index >= sheet.CellCount()) return;
  const ThumbnailCell& cell = sheet.Cell(index);
  PictureFacts facts;
  facts.path = chosen->path;
  facts.name = NameOf(chosen->path);
  facts.natural_size = chosen->natural_size;
  facts.bytes = QFileInfo(chosen->path).size();
  facts.animated = cell.animated.value_or(false) && !cell.failed;
  if (!facts.animated) {
    // For the screen pixels the picture covers, on a screen of a higher density too.
    const double ratio = bands_.window.devicePixelRatioF();
    const QSize shown = DevicePixels(PropertiesPictureSize(facts.natural_size), ratio);
    QImage picture = sheet.CellImage(index);
    // A cell whose thumbnail the budget let go, or that is smaller than the window's picture, is
    // decoded again, small.
    if (picture.width() < shown.width() || picture.height() < shown.height()) {
      const QImage decoded = DecodePicture(chosen->path, shown).image;
      if (!decoded.isNull()) picture = decoded;
    }
    facts.picture = StretchSmooth(picture, shown);
    facts.picture.setDevicePixelRatio(std::max(ratio, 1.0));
  }
  auto* window = new PropertiesWindow(facts, theme_, &bands_.window);
  CentreOnScreen(*window, bands_.window);
  window->show();
}

void WindowCommands::SendToDriveA() {
  const SessionPicture* picture = session_.PictureAt(session_.SelectedIndex());
  if (!picture) return;
  const QString source = picture->path;
  const std::optional<QString> medium = find_medium_();
  if (!medium) {
    dialogs_.Information(&bands_.window,
                         QStringLiteral("Съёмный диск не найден: вставьте флешку или карту памяти и "
                                        "повторите команду."));
    return;
  }
  const QString target = QDir(*medium).filePath(NameOf(source));
  if (QFileInfo::exists(target) &&
      !dialogs_.Question(&bands_.window, QStringLiteral("Заменить существующий файл?")))
    return;
  try {
    CopyFileWhole(source.toStdString(), target.toStdString());
  } catch (const std::exception& error) {
    // Said, not swallowed: a silent failure would pass for a copy made.
    dialogs_.Information(&bands_.window, QStringLiteral("Картинка не скопирована на «%1».\n%2")
                                             .arg(*medium, QString::fromStdString(error.what())));
  }
}

void WindowCommands::ViewCover() {
  album_.ShowCoverWindow();
  QTimer::singleShot(kCoverViewMs, &bands_.window, [this] { EndCoverView(); });
}

void WindowCommands::EndCoverView() { session_.SetCoverMayClose(true); }

void WindowCommands::ViewBackground() {
  QImage picture;
  const std::optional<AlbumRecord> album =
      FindAlbum(files_.Database().toStdString(), session_.OpenAlbumKey(), files_.StoredPaths());
  if (album && IsExistingFile(album->BackgroundFile)) {
    const QString file = QString::fromStdString(album->BackgroundFile);
    const DecodeResult decoded = DecodePicture(file);
    if (decoded.ok()) {
      picture = decoded.image;
    } else {
      dialogs_.Information(
          &bands_.window,
          QStringLiteral("Фон не показан: файл «%1» повреждён или не является картинкой.").arg(file));
    }
  }
  BackgroundWindow window(picture, &bands_.window);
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
