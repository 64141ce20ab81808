#pragma once

#include <QColor>
#include <QDate>
#include <QFont>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QDialog;
class QFileDialog;
class QLabel;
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

// The filters of the cover and background chooser and of the sound chooser: the description as the
// user reads it, then the patterns that list the files (in either case, as names on other systems
// are not told apart by case).
inline const QString kPictureFilter = QStringLiteral("All (*.jpg;*.jpeg;*.bmp) (*.bmp *.jpg *.BMP *.JPG)");
inline const QString kSoundFilter =
    QStringLiteral("All (*.wav;*.wma;*.mp3) (*.wav *.wma *.mp3 *.WAV *.WMA *.MP3)");
inline const QString kDefaultCoverFilter =
    QStringLiteral("All (*.gif;*.jpg;*.bmp) (*.gif *.jpg *.bmp *.GIF *.JPG *.BMP)");

// Qt's message boxes and choosers. The folder chooser is one of the program's own dialogs, and the
// pictures' preview is decoded by the program's decoder, neither of which this layer knows: whoever
// assembles the program hands them in.
class QtUserDialogs : public UserDialogs {
 public:
  using FolderChooser =
      std::function<std::optional<QString>(QWidget* parent, const QString& start, const QString& caption)>;
  // Makes `preview` show the picture under the picture chooser's cursor.
  using PreviewMaker = std::function<void(QFileDialog& dialog, QLabel* preview)>;
  explicit QtUserDialogs(FolderChooser choose_folder, PreviewMaker make_preview = {})
      : choose_folder_(std::move(choose_folder)), make_preview_(std::move(make_preview)) {}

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
  void AddPreview(QFileDialog& dialog) const;

  FolderChooser choose_folder_;
  PreviewMaker make_preview_;
};

}  // namespace kadrion
