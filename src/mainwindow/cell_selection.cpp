#include "mainwindow/cell_selection.h"

#include "mainwindow/caption_panel.h"
#include "mainwindow/picture_menu.h"
#include "mainwindow/sheet_area.h"
#include "mainwindow/sound_control.h"
#include "mainwindow/thumbnail_sheet.h"
#include "session/album_session.h"
#include "session/pending_captions.h"

namespace kadrion {

CellSelection::CellSelection(AlbumSession& session, PendingCaptions& captions, const WindowBands& bands,
                             SoundControl& sound)
    : session_(session), captions_(captions), bands_(bands), sound_(sound) {}

void CellSelection::SelectCell(int cell) {
  edit_focus_held_ = false;
  // While the edits cannot be stored, the selection stays on their picture.
  if (bands_.caption_panel.StorePending() == CaptionsOutcome::kRefused) return;
  const SessionPicture* chosen = session_.PictureAt(cell);
  if (!chosen) return;
  const QString sound =
      bands_.caption_panel.LoadPicture(session_.AlbumKeyAt(cell), chosen->PictureNumber, chosen->path);
  sound_.StartPictureSound(sound);
  session_.SetSelectedIndex(cell);
}

void CellSelection::PressCell(int cell, Qt::MouseButton button) {
  // A left click selects when it is released (SelectCell): a question asked on the press would
  // swallow that release, leaving the new cell highlighted beside the old picture's texts.
  if (button == Qt::LeftButton && captions_.CaptionsDirty()) return;
  if (bands_.caption_panel.StorePending() == CaptionsOutcome::kRefused) return;
  session_.SetSelectedIndex(cell);
}

void CellSelection::ClickEmptySheet() {
  edit_focus_held_ = false;
  if (bands_.caption_panel.StorePending() == CaptionsOutcome::kRefused) return;
  if (session_.SelectedIndex() < 0) return;
  session_.SetSelectedIndex(-1);
  bands_.caption_panel.Forget();
}

void CellSelection::ShowPictureMenu(int cell, QPoint position) {
  // Its commands act on the selected picture: they must never act on another than the one clicked.
  const SessionPicture* picture = session_.PictureAt(cell);
  if (cell != session_.SelectedIndex() || !picture) return;
  bands_.picture_menu.PrepareFor(cell, picture->path, session_.ResultsShown());
  bands_.picture_menu.popup(position);
}

void CellSelection::FocusSheet() {
  if (!edit_focus_held_) bands_.sheet_area.Sheet()->setFocus();
}

}  // namespace kadrion
