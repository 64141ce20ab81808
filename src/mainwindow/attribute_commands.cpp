/*
 * Carries out the main window's album-attribute commands: the cover, the background and the album
 * music, chosen or removed, a picture's sound, a cover or background taken from the selected
 * picture, and renaming. Connect wires menu items to members through RunCommand, so anything
 * thrown by a command reaches the error boundary. Every store call returns an AttributeStatus,
 * which Report turns into a message. Only kWritten lets the screen follow, through album_ or
 * sound_. A file picked in a chooser first passes WhenReadable, which checks it off the interface
 * thread and drops the result if another album has been opened meanwhile.
 */
#include "mainwindow/attribute_commands.h"

#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QToolButton>

#include "common/off_thread.h"
#include "dialogs/rename_dialog.h"
#include "mainwindow/album_view.h"
#include "mainwindow/picture_menu.h"
#include "mainwindow/sheet_area.h"
#include "mainwindow/sound_control.h"
#include "mainwindow/thumbnail_sheet.h"
#include "mainwindow/tool_bar.h"
#include "mainwindow/tool_menus.h"
#include "picture/picture_decoder.h"
#include "platform/media_player.h"
#include "platform/unreadable_reason.h"
#include "platform/user_dialogs.h"
#include "session/album_session.h"
#include "session/error_message.h"
#include "session/program_files.h"
#include "widgets/error_boundary.h"
#include "widgets/themed_dialog.h"

namespace kadrion {

AttributeCommands::AttributeCommands(const MainWindowParts& parts, const WindowBands& bands,
                                     const WindowTheme& theme, AlbumView& album, SoundControl& sound)
    : files_(parts.files),
      session_(parts.session),
      dialogs_(parts.dialogs),
      boundary_(parts.boundary),
      bands_(bands),
      theme_(theme),
      album_(album),
      sound_(sound) {}

template <typename Command>
void AttributeCommands::RunCommand(Command&& command) {
  boundary_.Run(&bands_.window, std::forward<Command>(command));
}

void AttributeCommands::Connect(QObject* context) {
  // Connects one action to one member. The connection belongs to `context` and ends when that
  // object is destroyed.
  const auto on = [this, context](QAction* action, void (AttributeCommands::*command)()) {
    QObject::connect(action, &QAction::triggered, context,
                     [this, command] { RunCommand([&] { (this->*command)(); }); });
  };
  ToolMenus& menus = bands_.tool_menus;
  on(menus.Item("N13"), &AttributeCommands::ChooseCover);
  on(menus.Item("N15"), &AttributeCommands::RemoveCover);
  on(menus.Item("MenuItem1"), &AttributeCommands::ChooseBackground);
  on(menus.Item("N16"), &AttributeCommands::RemoveBackground);
  PictureMenu& picture_menu = bands_.picture_menu;
  on(picture_menu.Item("N2"), &AttributeCommands::ChoosePictureSound);
  on(picture_menu.Item("N4"), &AttributeCommands::SetCover);
  on(picture_menu.Item("N7"), &AttributeCommands::SetBackground);
}

std::filesystem::path AttributeCommands::Database() const { return files_.Database().toStdString(); }

// 0 stands for no selection, and every caller returns on it.
int AttributeCommands::SelectedNumber() const {
  const SessionPicture* picture = session_.PictureAt(session_.SelectedIndex());
  return picture ? picture->PictureNumber : 0;
}

// kWritten says nothing. The other two statuses name the database, and a missing album also names
// the open key.
void AttributeCommands::Report(AttributeStatus status) {
  switch (status) {
    case AttributeStatus::kWritten:
      return;
    case AttributeStatus::kNoAlbum:
      dialogs_.Information(&bands_.window, QStringLiteral("%1: альбома %2 в базе нет; ничего не изменено.")
                                               .arg(files_.Database())
                                               .arg(session_.OpenAlbumKey()));
      return;
    case AttributeStatus::kNoPicture:
      dialogs_.Information(
          &bands_.window,
          QStringLiteral("%1: этой картинки в альбоме нет; ничего не изменено.").arg(files_.Database()));
      return;
  }
}

// True only on kWritten. An empty `file` is how the Remove commands clear the field.
bool AttributeCommands::StoreAlbumField(AlbumField field, const QString& file) {
  const AttributeStatus status =
      SetAlbumField(Database(), session_.OpenAlbumKey(), field, file.toStdString());
  Report(status);
  return status == AttributeStatus::kWritten;
}

void AttributeCommands::RenameAlbum() {
  RenameDialog dialog(dialogs_, theme_, &bands_.window);
  CentreOnScreen(dialog, bands_.window);
  if (dialogs_.RunDialog(dialog) != QDialog::Accepted) return;
  const QString name = dialog.AlbumName();
  const AttributeStatus status =
      kadrion::RenameAlbum(Database(), session_.OpenAlbumKey(), name.toStdString());
  Report(status);
  if (status != AttributeStatus::kWritten) return;
  QComboBox* selector = bands_.tool_bar.AlbumSelector();
  const int index = session_.OpenAlbumKey() - 1;
  // The selector lists albums by key, entry key-1, as LoadAlbumList also assumes. The range check
  // means an open key beyond the list renames nothing on screen.
  if (index >= 0 && index < selector->count()) selector->setItemText(index, name);
}

void AttributeCommands::ChooseCover() {
  const std::optional<QString> file = dialogs_.ChoosePicture(&bands_.window);
  // A cancelled chooser changes nothing.
  if (!file) return;
  WhenReadable(*file, [this, file = *file] {
    if (!StoreAlbumField(AlbumField::kCoverFile, file)) return;
    album_.CoverChanged();
    // Kept as chosen, but said now rather than found out when the album list shows no picture. The
    // header is read off this thread: the picture may lie on a slow disk.
    RunOffThread(
        &bands_.window,
        [file]() -> std::optional<PictureFailure> {
          PictureFailure failure;
          // ProbePictureSize returns true when the picture's size can be read. Otherwise it fills
          // `failure`, which becomes the message below.
          if (ProbePictureSize(file, &failure)) return std::nullopt;
          return failure;
        },
        [this, file](const std::optional<PictureFailure>& failure) {
          // A readable header means no message. The cover is stored either way.
          if (!failure) return;
          dialogs_.Information(&bands_.window,
                               QStringLiteral("Обложка выбрана, но показать её нельзя: %1. Вместо неё будет "
                                              "показана обложка по умолчанию.")
                                   .arg(PictureFailureMessage(file, *failure)));
        });
  });
}

void AttributeCommands::RemoveCover() {
  // Clearing the field makes CoverChanged show the album's fallback cover candidates.
  if (StoreAlbumField(AlbumField::kCoverFile, {})) album_.CoverChanged();
}

void AttributeCommands::SetCover() {
  const int number = SelectedNumber();
  // SetCover works from the store's entry for the selected number, not from a path on the sheet.
  if (number == 0) return;
  const AttributeStatus status =
      SetAlbumFieldFromPicture(Database(), session_.OpenAlbumKey(), number, AlbumField::kCoverFile);
  Report(status);
  if (status == AttributeStatus::kWritten) album_.CoverChanged();
}

void AttributeCommands::ChooseBackground() {
  const std::optional<QString> file = dialogs_.ChoosePicture(&bands_.window);
  if (!file) return;
  WhenReadable(*file, [this, file = *file] {
    // Nothing changes on screen after a failure.
    if (StoreAlbumField(AlbumField::kBackgroundFile, file)) album_.LayBackground(file.toStdString());
  });
}

void AttributeCommands::RemoveBackground() {
  if (StoreAlbumField(AlbumField::kBackgroundFile, {})) album_.LayBackground({});
}

void AttributeCommands::SetBackground() {
  // The cell is read before the store call, so the background laid on screen is that of the
  // picture the command started with.
  const int cell = session_.SelectedIndex();
  const int number = SelectedNumber();
  if (number == 0) return;
  const AttributeStatus status =
      SetAlbumFieldFromPicture(Database(), session_.OpenAlbumKey(), number, AlbumField::kBackgroundFile);
  Report(status);
  if (status == AttributeStatus::kWritten) album_.LayBackground(session_.PictureAt(cell)->path.toStdString());
}

template <typename Then>
void AttributeCommands::WhenReadable(const QString& chosen, Then&& then) {
  // The wait begins before the worker starts. It ends first thing in the callback, so it also ends
  // when the result is dropped.
  check_wait_.Begin();
  RunOffThread(
      &bands_.window, [chosen] { return UnreadableReason(chosen); },
      [this, chosen, key = session_.OpenAlbumKey(),
       then = std::forward<Then>(then)](const QString& reason) mutable {
        check_wait_.End();
        // The choice was made for the album then open; another one open by now is left alone.
        if (session_.OpenAlbumKey() != key) return;
        // The check ends after the menu's own RunCommand has returned, so this call is what sends
        // anything thrown by `then` to the boundary.
        RunCommand([&] {
          // UnreadableReason gives an empty text for a readable file. Any other text is shown to
          // the user and nothing is stored.
          if (reason.isEmpty()) {
            then();
            return;
          }
          dialogs_.Information(
              &bands_.window,
              QStringLiteral("Файл «%1» не читается: %2. Ничего не изменено.").arg(chosen, reason));
        });
      });
}

void AttributeCommands::ChooseAlbumMusic() {
  const std::optional<QString> file = dialogs_.ChooseSound(&bands_.window);
  if (!file) {
    // Cancelling the chooser is how the music is taken away.
    if (StoreAlbumField(AlbumField::kMusicFile, {})) sound_.CloseMusic();
    return;
  }
  WhenReadable(*file, [this, file = *file] {
    if (!StoreAlbumField(AlbumField::kMusicFile, file)) return;
    // Through the sound control, as an album's music starts: a look at the music that was there
    // before, still under way, is void now.
    sound_.CloseMusic();
    sound_.StartAlbumMusic(file);
  });
}

void AttributeCommands::ChoosePictureSound() {
  const int number = SelectedNumber();
  if (number == 0) return;
  // Key and number are taken before the chooser opens and are carried into the lambda, so the
  // sound goes to the picture that was selected when the command began.
  const int key = session_.OpenAlbumKey();
  const std::optional<QString> file = dialogs_.ChooseSound(&bands_.window);
  if (!file) {
    // Cancelling the chooser is how the sound is taken away.
    const AttributeStatus status = SetPictureSound(Database(), key, number, {});
    Report(status);
    // The playing sound stops only when the store accepted the clearing.
    if (status == AttributeStatus::kWritten) sound_.StopPictureSound();
    return;
  }
  WhenReadable(*file, [this, key, number, file = *file] {
    const AttributeStatus status = SetPictureSound(Database(), key, number, file.toStdString());
    Report(status);
    if (status == AttributeStatus::kWritten) sound_.StartPictureSound(file);
  });
}

}  // namespace kadrion
