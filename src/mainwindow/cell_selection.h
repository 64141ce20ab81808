#pragma once

#include <QPoint>
#include <Qt>

#include "mainwindow/window_parts.h"

namespace kadrion {

class SoundControl;
class ThumbnailSheet;

// Which cell is selected and whose captions the edits hold, and where the keyboard focus stays:
// the sheet's clicks and context menu and the mouse moving over the window.
class CellSelection {
 public:
  CellSelection(AlbumSession& session, PendingCaptions& captions, const WindowBands& bands,
                SoundControl& sound);

  // Selects `cell`, loads its captions into the edits and plays its sound (SelectCell).
  void SelectCell(int cell);
  // A mouse button went down on `cell` (CellMouseDown).
  void PressCell(int cell, Qt::MouseButton button);
  // A click on the sheet outside every cell (Panel2Click).
  void ClickEmptySheet();
  // The picture menu of `cell` at `position`; none when the cell could not be selected (its press
  // could not store the pending captions).
  void ShowPictureMenu(int cell, QPoint position);

  // While held (EditFocusHeld: the title edit was clicked), the mouse moving over the sheet or
  // the toolbar leaves the focus where it is; otherwise it takes the focus to the sheet, whose keys
  // move the selection and whose wheel scrolls it.
  void HoldEditFocus(bool held) { edit_focus_held_ = held; }
  void FocusSheet();

 private:
  AlbumSession& session_;
  PendingCaptions& captions_;
  WindowBands bands_;
  SoundControl& sound_;
  bool edit_focus_held_ = false;
};

}  // namespace kadrion
