/*
 * Builds the rename dialog: a labelled line edit and an OK button. OK starts disabled and is
 * enabled by textChanged whenever the edit is not empty. Its click runs AcceptStorableName, which
 * accepts the dialog only when AcceptStorableAlbumName passes the one-line form of the typed text.
 */
#include "dialogs/rename_dialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "dialogs/album_name.h"
#include "session/pending_captions.h"
#include "widgets/window_theme.h"

namespace kadrion {

RenameDialog::RenameDialog(UserDialogs& dialogs, const WindowTheme& theme, QWidget* parent)
    : ThemedDialog(theme.caption_fill, parent), dialogs_(dialogs) {
  setObjectName(QStringLiteral("TForm5"));
  setWindowTitle(QStringLiteral("Переименовать альбом"));
  setAccessibleName(windowTitle());
  setFixedSize(572, 143);

  auto* label = new QLabel(QStringLiteral("Новое название"), this);
  label->setGeometry(16, 20, 400, 18);
  SetColour(label, QPalette::WindowText, theme.inverse_colour);
  name_edit_ = new QLineEdit(this);
  name_edit_->setObjectName(QStringLiteral("LabeledEdit1"));
  name_edit_->setAccessibleName(label->text());
  name_edit_->setGeometry(16, 40, 540, 24);
  SetColour(name_edit_, QPalette::Base, theme.field_colour);
  label->setBuddy(name_edit_);

  ok_ = new QPushButton(QStringLiteral("OK"), this);
  ok_->setObjectName(QStringLiteral("BitBtn1"));
  ok_->setAccessibleName(QStringLiteral("OK"));
  ok_->setGeometry(241, 96, 90, 28);
  // Starts disabled because the edit starts empty; the textChanged handler below is what enables
  // it.
  ok_->setEnabled(false);
  ok_->setDefault(true);

  connect(name_edit_, &QLineEdit::textChanged, this,
          [this](const QString& text) { ok_->setEnabled(!text.isEmpty()); });
  connect(ok_, &QPushButton::clicked, this, &RenameDialog::AcceptStorableName);
}

// Reads the edit on every call, so after accept() it still gives the text that was checked.
QString RenameDialog::AlbumName() const { return OneLineText(name_edit_->text()); }

void RenameDialog::AcceptStorableName() {
  // Refused here, while the name can still be mended, rather than cut or lost after the dialog.
  if (!AcceptStorableAlbumName(dialogs_, this, AlbumName())) {
    // The dialog stays open, with focus back in the edit, so the name can be changed and OK
    // pressed again.
    name_edit_->setFocus();
    return;
  }
  accept();
}

}  // namespace kadrion
