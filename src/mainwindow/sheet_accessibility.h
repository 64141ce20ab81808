#pragma once

namespace kadrion {

// Screen readers see the painted sheet (ThumbnailSheet) as a list whose items are its cells, each
// named by its picture's number and file name, with its hint as the description, so that a user
// who cannot see the sheet can move through an album. Registers the sheet's accessible interface with
// Qt; called once before the first window shows (more calls change nothing).
void InstallSheetAccessibility();

}  // namespace kadrion
