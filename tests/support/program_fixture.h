#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/program.h"
#include "dialogs/add_album_dialog.h"
#include "mainwindow/main_window.h"
#include "mainwindow/thumbnail_sheet.h"
#include "picture/decode_service.h"
#include "store/records.h"
#include "store/store_reader.h"
#include "support/recording_player.h"
#include "support/scripted_dialogs.h"
#include "support/scripted_tray.h"

namespace kadrion {

// A whole program over a temporary program folder that the test lays out first: its options,
// its database and its pictures. Questions are answered from `dialogs`.
class TestProgram {
 public:
  TestProgram() { QVERIFY(dir_.isValid()); }

  QString Folder() const { return dir_.path(); }
  QString Path(const QString& name) const { return dir_.filePath(name); }

  void WriteFile(const QString& name, const QByteArray& bytes) const {
    QDir().mkpath(QFileInfo(Path(name)).absolutePath());
    QFile file(Path(name));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
  }
  // "PhotoOptions.ini" with the current version, a window of `size` at 0, 0 and `lines`.
  void WriteOptions(const QByteArray& lines = {}, QSize size = {900, 650}) const {
    WriteFile(QStringLiteral("PhotoOptions.ini"),
              QStringLiteral("[Settings]\r\nVersion=3.0\r\nWindowLeft=0\r\nWindowTop=0\r\nWindowWidth=%1\r\n"
                             "WindowHeight=%2\r\n")
                      .arg(size.width())
                      .arg(size.height())
                      .toLatin1() +
                  lines);
  }
  void WriteDatabase(const std::vector<AlbumRecord>& records, const std::vector<PhotoEntry>& entries) const {
    WriteFile(QStringLiteral("Photos.dat"), QByteArray::fromStdString(PackDatabase(records, entries)));
  }
  // A picture of one colour; its path.
  QString Picture(const QString& name, QSize size = {8, 6}, const char* format = "JPG",
                  QColor colour = QColor(40, 120, 200)) const {
    QDir().mkpath(QFileInfo(Path(name)).absolutePath());
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    image.save(Path(name), format);
    return Path(name);
  }
  static AlbumRecord Album(int key, const std::string& name, const QString& background = {}) {
    AlbumRecord record;
    record.AlbumKey = key;
    record.AlbumName = name;
    record.BackgroundFile = background.toStdString();
    return record;
  }
  static PhotoEntry Entry(int key, int number, const QString& file, const std::string& title = {}) {
    PhotoEntry entry;
    entry.AlbumKey = key;
    entry.PictureNumber = number;
    entry.FileName = file.toStdString();
    entry.Title = title;
    return entry;
  }

  // Builds the program (on `folder`, or the fixture's own); the main window is not shown yet.
  Program& Build(const QString& folder = {}) {
    program_ = std::make_unique<Program>(ProgramFiles(folder.isEmpty() ? Folder() : folder, shipped_folder),
                                         &dialogs,
                                         qt_players ? MediaPlayers{} : MediaPlayers{&music, &sounds}, &tray);
    // Thumbnails go to a cache of the test's own, however the test is run.
    program_->Decoder().SetThumbnailFolder(cache_.filePath(QStringLiteral("thumbnails")));
    return *program_;
  }
  // Builds the program and shows its main window as the splash does.
  MainWindow& Start() {
    Build();
    Window().show();
    return Window();
  }

  // Ends the program; the folder stays for the next one.
  void Stop() { program_.reset(); }

  bool Built() const { return program_ != nullptr; }
  Program& Running() { return *program_; }
  MainWindow& Window() { return program_->Window(); }
  ThumbnailSheet& Sheet() { return *Window().Sheet(); }
  AlbumSession& Session() { return program_->Session(); }
  PendingCaptions& Captions() { return program_->Captions(); }
  // Whether every cell of the sheet has had its file looked at (off the interface thread): its
  // size is known, or it shows the fallback picture.
  bool CellsKnown() {
    for (int i = 0; i < Sheet().CellCount(); ++i) {
      if (Sheet().Cell(i).status == CellStatus::kUnknown) return false;
    }
    return true;
  }
  // Waits until CellsKnown; a missing file's cell has left by then.
  bool WaitForCells() {
    return QTest::qWaitFor([this] { return CellsKnown(); });
  }

  std::vector<AlbumListItem> Albums() const { return ReadAlbumList(Path("Photos.dat").toStdString()); }
  std::vector<AlbumPicture> Pictures(int key) const {
    return ReadAlbumPictures(Path("Photos.dat").toStdString(), key).pictures;
  }
  kadrion::Picture Stored(int key, int number) const {
    return FindPicture(Path("Photos.dat").toStdString(), key, number).value_or(kadrion::Picture{});
  }

  ScriptedDialogs dialogs;
  QString shipped_folder;   // the files the program ships, when not in the program folder
  RecordingPlayer music;    // the album's music
  RecordingPlayer sounds;   // the pictures' sounds
  bool qt_players = false;  // the program's own players instead of the two above
  ScriptedTray tray;

 private:
  QTemporaryDir dir_;
  QTemporaryDir cache_;
  std::unique_ptr<Program> program_;
};

// A dialog script that writes down the folder of each add-album dialog it answers, once the
// dialog has looked at it (followed by '|' and the album name when `with_name`), or "another
// dialog" for any other dialog, and cancels it.
inline std::function<int(QDialog&)> RecordAddAlbumFolders(QStringList& folders, bool with_name = false) {
  return [&folders, with_name](QDialog& dialog) {
    auto* add = qobject_cast<AddAlbumDialog*>(&dialog);
    if (add && !QTest::qWaitFor([add] { return !add->CheckingPath(); })) return int(QDialog::Rejected);
    if (!add) {
      folders.append(QStringLiteral("another dialog"));
    } else {
      folders.append(with_name ? add->Folder() + '|' + add->AlbumName() : add->Folder());
    }
    return int(QDialog::Rejected);
  };
}

}  // namespace kadrion
