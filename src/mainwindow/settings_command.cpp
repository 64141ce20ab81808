/*
 * Runs the settings dialog and, after OK, writes its choices and puts the new cell look into
 * effect. Run seeds the dialog from the options file on disk, runs it modally through the dialogs
 * service and takes its choices. Store then writes them through one OptionsFile edit, and only
 * after that are the icon size, the caption fonts and the options held in memory changed. The
 * apply callback runs last whether the dialog was accepted or cancelled, but not when Store
 * throws.
 */
#include "mainwindow/settings_command.h"

#include <QLineEdit>
#include <QToolButton>

#include "dialogs/settings_dialog.h"
#include "mainwindow/album_view.h"
#include "mainwindow/caption_panel.h"
#include "mainwindow/sheet_area.h"
#include "mainwindow/thumbnail_sheet.h"
#include "mainwindow/tool_bar.h"
#include "options/font_style.h"
#include "options/option_keys.h"
#include "options/options_file.h"
#include "platform/user_dialogs.h"
#include "session/options_in_effect.h"
#include "session/program_files.h"
#include "widgets/colour_scheme.h"
#include "widgets/error_boundary.h"
#include "widgets/themed_dialog.h"

namespace kadrion {

SettingsCommand::SettingsCommand(const MainWindowParts& parts, const WindowBands& bands, AlbumView& album,
                                 std::function<void()> apply_options, std::function<void(int)> preview_volume)
    : files_(parts.files),
      options_(parts.options),
      dialogs_(parts.dialogs),
      boundary_(parts.boundary),
      bands_(bands),
      album_(album),
      apply_options_(std::move(apply_options)),
      preview_volume_(std::move(preview_volume)) {}

void SettingsCommand::Run() {
  bool accepted = false;
  std::optional<SettingsChoices> choices;
  {
    // The dialog and the file it was seeded from live in this block only, so both are gone before
    // the choices are stored and applied.
    const OptionsFile options(files_.Options().toStdString());
    SettingsDialog dialog(options, dialogs_, &bands_.window);
    CentreOnScreen(dialog, bands_.window);
    // The dialog is the connection's context, so the volume preview stops hearing once the dialog
    // is destroyed; with no preview callback nothing is connected.
    if (preview_volume_) QObject::connect(&dialog, &SettingsDialog::VolumeTracked, &dialog, preview_volume_);
    accepted = dialogs_.RunDialog(dialog) == QDialog::Accepted;
    if (accepted) choices = dialog.Choices();
  }
  if (accepted) {
    // A failed write ends the command here: the cells stay as they were and nothing is applied.
    Store(*choices);
    // Compared with the size in effect before; only a changed size reloads the album list, and the
    // new size is set first so that the list is loaded with it.
    const bool icon_size_changed = choices->icon_size != options_.IconSize;
    if (icon_size_changed) {
      options_.IconSize = choices->icon_size;
      album_.LoadAlbumList();
    }
    // Each of the caption panel's three edits, 0 to 2, takes the chosen font, and the chosen
    // colour as its text colour.
    for (int i = 0; i < 3; ++i) {
      QLineEdit* edit = bands_.caption_panel.Edit(i);
      edit->setFont(choices->font);
      QPalette palette = edit->palette();
      palette.setColor(QPalette::Text, ToQColor(choices->font_colour));
      edit->setPalette(palette);
    }
    options_.AllFormats = choices->AllFormats;
    options_.ShowNum = choices->ShowNum;
    options_.ShowFile = choices->ShowFile;
    // The stored option and the one in effect run opposite ways: AskSave true gives AskBeforeSave
    // false.
    options_.AskBeforeSave = !choices->AskSave;
    options_.TransparentPanel = choices->TransparentPanel;
    // The sheet's look is read, changed in its three switches and set back, so its other settings
    // stay as they were.
    ThumbnailSheet& sheet = *bands_.sheet_area.Sheet();
    SheetLook look = sheet.Look();
    look.show_numbers = options_.ShowNum;
    look.show_names = options_.ShowFile;
    look.transparent_panels = options_.TransparentPanel;
    sheet.SetLook(look);
  }
  apply_options_();
}

// options_ still holds the values from before the dialog here, since Run changes it only after
// Store returns; the AllFormats check below relies on that.
void SettingsCommand::Store(const SettingsChoices& c) {
  const OptionsFile file(files_.Options().toStdString());
  OptionsFile::Edit edit(file);
  const auto text = [&edit](const TextOption& option, const QString& value) {
    edit.WriteText(kSettings, option.key, value.toStdString());
  };
  const auto integer = [&edit](const IntOption& option, int32_t value) {
    edit.WriteInteger(kSettings, option.key, value);
  };
  const auto colour = [&edit](const ColorOption& option, uint32_t value) {
    // The colour's 32 bits are kept as a signed integer, because the file is written with
    // integers.
    edit.WriteInteger(kSettings, option.key, static_cast<int32_t>(value));
  };
  const auto boolean = [&edit](const BoolOption& option, bool value) {
    edit.WriteBool(kSettings, option.key, value);
  };
  text(kFontName, c.font.family());
  // pointSize is not above zero when the font's size was set in pixels; the option's default size
  // is stored then.
  integer(kFontSize, c.font.pointSize() > 0 ? c.font.pointSize() : kFontSize.default_value);
  colour(kFontColor, c.font_colour);
  // Two styles or more cannot be kept: the stored one stays.
  if (const std::optional<std::string_view> style =
          FontStyleText({c.font.bold(), c.font.italic(), c.font.underline(), c.font.strikeOut()})) {
    text(kFontStyle, QString::fromUtf8(style->data(), static_cast<qsizetype>(style->size())));
  }
  boolean(kSlideRound, c.SlideRound);
  boolean(kShowNum, c.ShowNum);
  boolean(kShowFile, c.ShowFile);
  boolean(kAskSave, c.AskSave);
  boolean(kTransparentPanel, c.TransparentPanel);
  boolean(kSoundOnly, c.SoundOnly);
  boolean(kFileNameDesc, c.FileNameDesc);
  // Written once turned on, so that options files that never had it stay as they were.
  if (c.AllFormats || options_.AllFormats) boolean(kAllFormats, c.AllFormats);
  colour(kColor, c.ToneColor);
  integer(kOttenok, c.hue);
  integer(kKontrast, c.contrast);
  integer(kYarkost, c.brightness);
  boolean(kStartOpen, c.StartOpen);
  boolean(kTray, c.Tray);
  // The cover picked now; otherwise the stored one stays as it is (none stored: none written, so
  // that a copy of the program elsewhere keeps falling back to its own Obl.dat).
  if (c.cover) edit.WriteText(kSettings, kOblogka.key, c.cover->toStdString());
  integer(kIconSize, c.icon_size);
  boolean(kSongRound, c.SongRound);
  integer(kVolume, c.volume);
  // The edits gathered above reach the file here in one step.
  edit.Commit();
}

}  // namespace kadrion
