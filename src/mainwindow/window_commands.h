#pragma once

#include <QImage>
#include <QSize>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "common/file_facts.h"
#include "mainwindow/window_parts.h"
#include "picture/fitted_picture.h"
#include "widgets/wait_cursor.h"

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
  // "Отправить на Диск А": a copy of the selected picture on a removable medium (the user picks one
  // when several are in), asking before replacing a file of the same name there. The media are
  // found and the copy made off the interface thread, under the busy pointer; the end is said,
  // naming where the picture went.
  void SendToDriveA();
  // The cover window for five seconds; the main window stays in use meanwhile.
  void ViewCover();
  // The five seconds are over: the cover window may close.
  void EndCoverView();
  // "Текущий фон", modal, once the background is decoded at the size it shows (a busy pointer
  // meanwhile).
  void ViewBackground();
  void ShowAbout();
  void ShowNextVersion();

  // Where the removable media are mounted, unless a test says otherwise. Called off the interface
  // thread.
  void SetMediumFinder(std::function<std::vector<QString>()> find) { find_medium_ = std::move(find); }

 private:
  // A removable medium and the file the picture would become there.
  struct MediumTarget {
    QString medium;
    QString target;
    bool exists = false;
  };
  void CopyToMedium(const QString& source, const std::vector<MediumTarget>& targets);
  // The properties window of picture `index` of the session's list, with what its file was found to be.
  void OpenProperties(int index, const FileFacts& file);
  void BackgroundDecoded(const QString& file, const QImage& picture, QSize natural,
                         const PictureFailure& failure);
  void ShowBackgroundWindow(const QImage& picture, QSize natural);

  const ProgramFiles& files_;
  AlbumSession& session_;
  UserDialogs& dialogs_;
  ErrorBoundary& boundary_;
  WindowBands bands_;
  const WindowTheme& theme_;
  AlbumView& album_;
  DecodeService& decoder_;
  FittedPicture background_view_;
  WaitCursor background_wait_;
  WaitCursor copy_wait_;
  WaitCursor properties_wait_;
  std::function<std::vector<QString>()> find_medium_;
};

}  // namespace kadrion
