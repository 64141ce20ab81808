#include "platform/user_dialogs.h"

#include <QCalendarWidget>
#include <QColorDialog>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFontDialog>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

namespace kadrion {
namespace {

const QString kCaption = QStringLiteral("Кадрион");

}  // namespace

void QtUserDialogs::Information(QWidget* parent, const QString& text) {
  QMessageBox::information(parent, kCaption, text);
}

bool QtUserDialogs::Question(QWidget* parent, const QString& text) {
  return QMessageBox::question(parent, kCaption, text, QMessageBox::Yes | QMessageBox::No) ==
         QMessageBox::Yes;
}

std::optional<QDate> QtUserDialogs::ChooseDate(QWidget* parent, const QDate& start) {
  QDialog dialog(parent);
  dialog.setWindowTitle(QStringLiteral("Календарь"));
  auto* calendar = new QCalendarWidget(&dialog);
  calendar->setSelectedDate(start);
  calendar->setGridVisible(true);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  auto* layout = new QVBoxLayout(&dialog);
  layout->addWidget(calendar);
  layout->addWidget(buttons);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  QObject::connect(calendar, &QCalendarWidget::activated, &dialog, &QDialog::accept);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return calendar->selectedDate();
}

std::optional<QString> QtUserDialogs::ChooseFolder(QWidget* parent, const QString& start,
                                                   const QString& caption) {
  return choose_folder_(parent, start, caption);
}

namespace {

// The one file chosen in a dialog of `filter`, or none when cancelled. Whether the file can be read
// is for the caller to find out, off this thread.
std::optional<QString> ChooseOneFile(QFileDialog& dialog, const QString& filter) {
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  // The description is shown as it is written; the patterns after it are the ones that list files.
  dialog.setOption(QFileDialog::HideNameFilterDetails);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setNameFilter(filter);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().constFirst();
}

}  // namespace

// A picture file dialog with a preview of the picture under the cursor, beside the file list.
void QtUserDialogs::AddPreview(QFileDialog& dialog) const {
  dialog.setSizeGripEnabled(true);
  auto* preview = new QLabel(&dialog);
  preview->setObjectName(QStringLiteral("Preview"));
  preview->setAccessibleName(QStringLiteral("Просмотр"));
  preview->setFixedSize(200, 200);
  preview->setAlignment(Qt::AlignCenter);
  preview->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout())) {
    grid->addWidget(preview, 0, grid->columnCount(), grid->rowCount(), 1);
  }
  if (make_preview_) make_preview_(dialog, preview);
}

QStringList QtUserDialogs::ChoosePictures(QWidget* parent) {
  QFileDialog dialog(parent);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setFileMode(QFileDialog::ExistingFiles);
  dialog.setNameFilters({QStringLiteral("All (*.gif *.jpg *.bmp)"),
                         QStringLiteral("Image CompuServe GIF (*.gif)"),
                         QStringLiteral("JPEG Image File (*.jpg)"), QStringLiteral("Bitmaps (*.bmp)")});
  AddPreview(dialog);
  // Whether each can be read is for the caller to find out, off this thread.
  if (dialog.exec() != QDialog::Accepted) return {};
  return dialog.selectedFiles();
}

std::optional<QString> QtUserDialogs::ChoosePicture(QWidget* parent) {
  QFileDialog dialog(parent);
  AddPreview(dialog);
  return ChooseOneFile(dialog, kPictureFilter);
}

std::optional<QString> QtUserDialogs::ChooseSound(QWidget* parent) {
  QFileDialog dialog(parent);
  return ChooseOneFile(dialog, kSoundFilter);
}

std::optional<QString> QtUserDialogs::ChooseDefaultCover(QWidget* parent) {
  QFileDialog dialog(parent);
  AddPreview(dialog);
  return ChooseOneFile(dialog, kDefaultCoverFilter);
}

bool QtUserDialogs::ChooseFont(QWidget* parent, QFont& font, QColor& colour) {
  QFontDialog dialog(font, parent);
  dialog.setOption(QFontDialog::DontUseNativeDialog);
  // Qt's chooser has no colour of its own: a button beside its effects picks one.
  QColor chosen = colour;
  auto* colour_button = new QPushButton(QStringLiteral("Цвет…"), &dialog);
  colour_button->setAccessibleName(QStringLiteral("Цвет шрифта"));
  const auto show_colour = [colour_button](const QColor& c) {
    QPixmap swatch(16, 16);
    swatch.fill(c);
    colour_button->setIcon(QIcon(swatch));
  };
  show_colour(chosen);
  QObject::connect(colour_button, &QPushButton::clicked, &dialog, [&dialog, &chosen, show_colour] {
    const QColor picked = QColorDialog::getColor(chosen, &dialog, QStringLiteral("Цвет шрифта"));
    if (!picked.isValid()) return;
    chosen = picked;
    show_colour(chosen);
  });
  if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout())) {
    grid->addWidget(colour_button, grid->rowCount(), 0);
  }
  if (dialog.exec() != QDialog::Accepted) return false;
  font = dialog.selectedFont();
  colour = chosen;
  return true;
}

int QtUserDialogs::RunDialog(QDialog& dialog) { return dialog.exec(); }

}  // namespace kadrion
