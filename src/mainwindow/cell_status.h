#pragma once

namespace kadrion {

// How far a cell of the sheet has got in showing its picture. Whether its file can be shown at all
// is the session's to say (SessionPicture::failed): a failed cell shows the fallback picture, sized
// as a known one, whatever its status.
enum class CellStatus {
  kUnknown,  // nothing is known of its file yet: the panel, frame and labels show
  kSized,    // the picture's size is known and its rectangle fitted; its thumbnail is not there (yet)
  kShown,    // its thumbnail shows (a GIF's animation plays over it)
};

// What happens to a cell.
enum class CellEvent {
  kFactsArrived,  // the file was looked at
  kThumbnail,     // its decoded picture arrived
  kDropped,       // the decode service let go of its picture to keep within its budget
};

// The status a cell in `status` takes when `event` happens.
CellStatus NextStatus(CellStatus status, CellEvent event);

}  // namespace kadrion
