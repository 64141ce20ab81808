#include "mainwindow/cell_status.h"

namespace kadrion {

CellStatus NextStatus(CellStatus status, CellEvent event) {
  switch (event) {
    case CellEvent::kFactsArrived:
      // Facts asked for again (the cell moved up) never take back a picture already shown.
      return status == CellStatus::kUnknown ? CellStatus::kSized : status;
    case CellEvent::kThumbnail:
      // A picture is asked for only once its rectangle is fitted.
      return status == CellStatus::kUnknown ? status : CellStatus::kShown;
    case CellEvent::kDropped:
      return status == CellStatus::kShown ? CellStatus::kSized : status;
  }
  return status;
}

}  // namespace kadrion
