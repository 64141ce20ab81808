#pragma once

#include <QString>
#include <functional>
#include <optional>

#include "mainwindow/window_parts.h"

class QObject;

namespace kadrion {

class AlbumView;
struct WindowTheme;

// The main window's own commands over the selected picture and the open album that change nothing
// in the database: the properties window, copying the picture to a removable disk, viewing the
// cover and the background, and the about and next-version windows. No widget of its own.
class WindowCommands {
 public:
  static constexpr int kCoverViewMs = 5000;  // how long "Просмотреть" keeps the cover on screen

  WindowCommands(const MainWindowParts& parts, const WindowBands& bands, const WindowTheme& theme,
                 AlbumView& album);

  // Connects the menus' items to the commands.
  void Connect(QObject* context);

  // "Свойства" of the selected picture, shown beside the main window.
  void ShowProperties();
  // "Отправить на Диск А": a copy of the selected picture on the first removable medium, asking
  // before replacing a file of the same name there.
  void SendToDriveA();
  // The cover window for five seconds; the main window stays in use meanwhile.
  void ViewCover();
  // The five seconds are over: the cover window may close.
  void EndCoverView();
  // "Текущий фон", modal.
  void ViewBackground();
  void ShowAbout();
  void ShowNextVersion();

  // Where "Диск А" is mounted; the first removable medium unless a test says otherwise.
  void SetMediumFinder(std::function<std::optional<QString>()> find) { find_medium_ = std::move(find); }

 private:
  template <typename Command>
  void RunCommand(Command&& command);

  const ProgramFiles& files_;
  AlbumSession& session_;
  UserDialogs& dialogs_;
  ErrorBoundary& boundary_;
  WindowBands bands_;
  const WindowTheme& theme_;
  AlbumView& album_;
  std::function<std::optional<QString>()> find_medium_;
};

}  // namespace kadrion
