#pragma once

#include <QColor>
#include <QDate>
#include <QFont>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QDialog;
class QWidget;

namespace kadrion {

// Every modal interaction with the user goes through this seam, so that tests can answer
// the program's questions from a script instead of blocking in a dialog's event loop.
class UserDialogs {
 public:
  virtual ~UserDialogs() = default;

  // A plain information box with an OK button.
  virtual void Information(QWidget* parent, const QString& text) = 0;

  // A Yes/No question; true only for Yes.
  virtual bool Question(QWidget* parent, const QString& text) = 0;

  // The calendar, starting at `start`; the date the user confirmed, or none.
  virtual std::optional<QDate> ChooseDate(QWidget* parent, const QDate& start) = 0;

  // The folder chooser, starting at `start`, captioned `caption` (its own caption when empty); the
  // chosen path, or none when cancelled.
  virtual std::optional<QString> ChooseFolder(QWidget* parent, const QString& start,
                                              const QString& caption = {}) = 0;

  // The picture chooser (several files, with a preview); empty when cancelled.
  virtual QStringList ChoosePictures(QWidget* parent) = 0;

  // One picture for a cover or a background (BMP or JPEG, with a preview); none only when
  // cancelled. The file is as chosen: it may be unreadable or gone by now.
  virtual std::optional<QString> ChoosePicture(QWidget* parent) = 0;

  // One sound or music file (WAV, WMA or MP3); none only when cancelled. The file is as chosen: it
  // may be unreadable or gone by now.
  virtual std::optional<QString> ChooseSound(QWidget* parent) = 0;

  // The default cover of albums (GIF, JPEG or BMP, with a preview); none only when cancelled.
  virtual std::optional<QString> ChooseDefaultCover(QWidget* parent) = 0;

  // The font chooser on `font` in `colour`: false when cancelled; otherwise both hold the
  // user's choice.
  virtual bool ChooseFont(QWidget* parent, QFont& font, QColor& colour) = 0;

  // Runs one of the program's own modal dialogs; QDialog::Accepted or Rejected.
  virtual int RunDialog(QDialog& dialog) = 0;
};

// One line of a file chooser's filter list: the description as the user reads it, and the patterns
// of the files it lists (wildcards; letter case is ignored, as names on other systems are not told
// apart by case).
struct FileFilter {
  QString text;
  QStringList patterns;
};

// What a file chooser is opened for.
struct FileChoice {
  QList<FileFilter> filters;  // the first one is in effect at the start
  bool several = false;       // several files may be chosen at once
  bool preview = false;       // the picture under the cursor is shown beside the list
};

// The filters of the picture chooser, of the cover and background chooser, of the sound chooser
// and of the default cover's chooser.
inline const QList<FileFilter> kPicturesFilters = {
    {QStringLiteral("All (*.gif;*.jpg;*.bmp)"),
     {QStringLiteral("*.gif"), QStringLiteral("*.jpg"), QStringLiteral("*.bmp")}},
    {QStringLiteral("Image CompuServe GIF (*.gif)"), {QStringLiteral("*.gif")}},
    {QStringLiteral("JPEG Image File (*.jpg)"), {QStringLiteral("*.jpg")}},
    {QStringLiteral("Bitmaps (*.bmp)"), {QStringLiteral("*.bmp")}}};
inline const FileFilter kPictureFilter = {QStringLiteral("All (*.jpg;*.jpeg;*.bmp)"),
                                          {QStringLiteral("*.bmp"), QStringLiteral("*.jpg")}};
inline const FileFilter kSoundFilter = {
    QStringLiteral("All (*.wav;*.wma;*.mp3)"),
    {QStringLiteral("*.wav"), QStringLiteral("*.wma"), QStringLiteral("*.mp3")}};
inline const FileFilter kDefaultCoverFilter = {
    QStringLiteral("All (*.gif;*.jpg;*.bmp)"),
    {QStringLiteral("*.gif"), QStringLiteral("*.jpg"), QStringLiteral("*.bmp")}};

// The picture choosers' filters while pictures of every format are taken, from the table of formats:
// "All (...)" with every format's patterns first, then a line per format.
QList<FileFilter> AllFormatsFileFilters();

// Qt's message boxes, calendar and font chooser. The folder and file choosers are the program's own
// dialogs, and the pictures' preview is decoded by the program's decoder, none of which this layer
// knows: whoever assembles the program hands them in.
class QtUserDialogs : public UserDialogs {
 public:
  using FolderChooser =
      std::function<std::optional<QString>(QWidget* parent, const QString& start, const QString& caption)>;
  // The files chosen for `choice`; empty when cancelled.
  using FileChooser = std::function<QStringList(QWidget* parent, const FileChoice& choice)>;
  // True while pictures of every format are taken (the setting AllFormats): the picture choosers then
  // list every format of the table; otherwise their filters are the program's classic ones.
  using AllFormats = std::function<bool()>;
  QtUserDialogs(FolderChooser choose_folder, FileChooser choose_files, AllFormats all_formats = {})
      : choose_folder_(std::move(choose_folder)),
        choose_files_(std::move(choose_files)),
        all_formats_(std::move(all_formats)) {}

  void Information(QWidget* parent, const QString& text) override;
  bool Question(QWidget* parent, const QString& text) override;
  std::optional<QDate> ChooseDate(QWidget* parent, const QDate& start) override;
  std::optional<QString> ChooseFolder(QWidget* parent, const QString& start,
                                      const QString& caption = {}) override;
  QStringList ChoosePictures(QWidget* parent) override;
  std::optional<QString> ChoosePicture(QWidget* parent) override;
  std::optional<QString> ChooseSound(QWidget* parent) override;
  std::optional<QString> ChooseDefaultCover(QWidget* parent) override;
  bool ChooseFont(QWidget* parent, QFont& font, QColor& colour) override;
  int RunDialog(QDialog& dialog) override;

 private:
  std::optional<QString> ChooseOneFile(QWidget* parent, const FileFilter& filter, bool preview) const;
  bool AllFormatsOn() const { return all_formats_ && all_formats_(); }

  FolderChooser choose_folder_;
  FileChooser choose_files_;
  AllFormats all_formats_;
};

}  // namespace kadrion
