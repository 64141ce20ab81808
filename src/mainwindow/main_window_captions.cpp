// The main window's selection and caption panel: selecting cells, the pending-edit state of
// the three caption edits and every way of leaving a picture, the calendar and the
// text-scroll buttons.

#include <QLineEdit>
#include <QLocale>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>

#include "mainwindow/caption_scroll.h"
#include "mainwindow/main_window.h"
#include "mainwindow/thumbnail_sheet.h"
#include "platform/user_dialogs.h"
#include "store/cp1251.h"
#include "store/store_error.h"
#include "store/store_reader.h"
#include "store/store_rewrite.h"
#include "store/text255.h"

namespace kadrion {

bool MainWindow::StorePendingCaptions() {
  if (!state_.CaptionsDirty) return true;
  if (state_.options.AskBeforeSave && !dialogs_.Question(this, QStringLiteral("Сохранить изменения?"))) {
    return false;
  }
  // The store keeps the description as it is given: the file name this window put in front of
  // it goes, but only while the edit still begins with it.
  QString description = caption_edits_[2]->text();
  if (state_.options.FileNameDesc && description.startsWith(shown_name_prefix_)) {
    description.remove(0, shown_name_prefix_.size());
  }
  const Captions captions{caption_edits_[0]->text().toStdString(), caption_edits_[1]->text().toStdString(),
                          description.toStdString()};
  try {
    const SaveCaptionsResult result =
        SaveCaptions(state_.ProgramFolder.toStdString(), captions_album_key_, captions_picture_, captions);
    if (result.status == SaveCaptionsStatus::kWriteFailed) {
      dialogs_.Information(this, QString::fromUtf8(kCaptionsWriteErrorText));
      return false;
    }
  } catch (const TextError& error) {
    dialogs_.Information(this,
                         QStringLiteral("Подпись не сохранена: в тексте «%1» есть знаки, которые нельзя "
                                        "сохранить: %2")
                             .arg(QString::fromStdString(error.text()),
                                  QString::fromStdString(UnrepresentableCharacters(error.text()))));
    return false;
  } catch (const StoreError& error) {
    ReportStoreProblem(QString::fromStdString(error.what()));
    return false;
  }
  state_.CaptionsDirty = false;
  return true;
}

void MainWindow::HighlightCell(int cell) {
  sheet_->SetSelectedCell(cell);
  state_.SelectedIndex = cell;
}

void MainWindow::SelectCell(int cell) {
  state_.EditFocusHeld = false;
  StorePendingCaptions();
  const int number = sheet_->Cell(cell).picture_number;
  std::optional<Picture> picture;
  try {
    picture = FindPicture(state_.DatabasePath().toStdString(), shown_album_key_, number);
  } catch (const StoreError& error) {
    ReportStoreProblem(QString::fromStdString(error.what()));
  }
  const Picture texts = picture.value_or(Picture{});
  caption_edits_[0]->setText(QString::fromStdString(texts.Title));
  caption_edits_[1]->setText(QString::fromStdString(texts.Date));
  caption_edits_[2]->setText(QString::fromStdString(texts.Description));
  HighlightCell(cell);
  if (state_.options.FileNameDesc) {
    const QString name = QString::fromStdString(NameOf(sheet_->Cell(cell).path.toStdString()));
    shown_name_prefix_ = name.left(name.size() - 4) + ' ';
    caption_edits_[2]->setText(shown_name_prefix_ + caption_edits_[2]->text());
  }
  shown_texts_ = {QString::fromStdString(texts.Title), QString::fromStdString(texts.Date),
                  caption_edits_[2]->text()};
  captions_album_key_ = shown_album_key_;
  captions_picture_ = number;
  state_.CaptionsDirty = false;
}

void MainWindow::CellMouseDown(int cell) {
  StorePendingCaptions();
  HighlightCell(cell);
}

void MainWindow::Panel2Click() {
  state_.EditFocusHeld = false;
  StorePendingCaptions();
  if (state_.SelectedIndex < 0) return;
  HighlightCell(-1);
  ForgetCaptions();
}

void MainWindow::ForgetCaptions() {
  for (QLineEdit* edit : caption_edits_) edit->clear();
  shown_texts_ = {};
  captions_picture_ = 0;
  state_.CaptionsDirty = false;
}

void MainWindow::FocusSheet() {
  if (!state_.EditFocusHeld) scroll_bar_->setFocus();
}

void MainWindow::CalendarClick() {
  const std::optional<QDate> date = dialogs_.ChooseDate(this, calendar_date_);
  if (!date) return;
  calendar_date_ = *date;
  caption_edits_[1]->setText(QLocale(QLocale::Russian).toString(*date, QLocale::ShortFormat));
}

void MainWindow::Timer1Timer() {
  const int tag = scroll_timer_->property("tag").toInt();
  if (tag < 1 || tag > 6) return;
  const size_t edit = static_cast<size_t>((tag - 1) / 2);
  QLineEdit* target = caption_edits_[edit];
  target->setText(tag % 2 == 1 ? ScrollCaptionLeft(target->text())
                               : ScrollCaptionRight(shown_texts_[edit], target->text()));
  // The shortened text is only for reading: it is never stored.
  state_.CaptionsDirty = false;
}

}  // namespace kadrion
