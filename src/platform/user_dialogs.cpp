#include "platform/user_dialogs.h"

#include <QCalendarWidget>
#include <QColorDialog>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontDialog>
#include <QGridLayout>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/picture_formats.h"

namespace kadrion {

QList<FileFilter> AllFormatsFileFilters() {
  QList<FileFilter> filters;
  for (const FormatFilter& line : kadrion::AllFormatsFilters()) {
    QStringList patterns;
    for (const std::string& pattern : line.patterns) patterns << QString::fromStdString(pattern);
    filters.append({QString::fromStdString(line.label), patterns});
  }
  return filters;
}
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

std::optional<QString> QtUserDialogs::ChooseOneFile(QWidget* parent, const FileFilter& filter,
                                                    bool preview) const {
  const QStringList chosen = choose_files_(parent, FileChoice{{filter}, false, preview});
  if (chosen.isEmpty()) return std::nullopt;
  return chosen.constFirst();
}

// Whether the files chosen can be read is for the callers to find out, off this thread.
QStringList QtUserDialogs::ChoosePictures(QWidget* parent) {
  return choose_files_(parent,
                       FileChoice{AllFormatsOn() ? AllFormatsFileFilters() : kPicturesFilters, true, true});
}

std::optional<QString> QtUserDialogs::ChoosePicture(QWidget* parent) {
  return ChooseOneFile(parent, AllFormatsOn() ? AllFormatsFileFilters().constFirst() : kPictureFilter, true);
}

std::optional<QString> QtUserDialogs::ChooseSound(QWidget* parent) {
  return ChooseOneFile(parent, kSoundFilter, false);
}

std::optional<QString> QtUserDialogs::ChooseDefaultCover(QWidget* parent) {
  return ChooseOneFile(parent, AllFormatsOn() ? AllFormatsFileFilters().constFirst() : kDefaultCoverFilter,
                       true);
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
