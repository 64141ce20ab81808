#pragma once

namespace kadrion {

// How far a cell of the sheet has got in showing its picture.
enum class CellStatus {
  kUnknown,  // nothing is known of its file yet: the panel, frame and labels show
  kSized,    // the picture's size is known and its rectangle fitted; its thumbnail is not there (yet)
  kShown,    // its thumbnail shows (a GIF's animation plays over it)
  kFailed,   // the file cannot be shown: the fallback picture stands for it, whatever comes later
};

// What happens to a cell.
enum class CellEvent {
  kFactsArrived,  // the file was looked at and can be shown
  kThumbnail,     // its decoded picture arrived
  kDecodeFailed,  // the file cannot be shown: its facts or its decode said so
  kDropped,       // the decode service let go of its picture to keep within its budget
};

// The status a cell in `status` takes when `event` happens.
CellStatus NextStatus(CellStatus status, CellEvent event);

}  // namespace kadrion
