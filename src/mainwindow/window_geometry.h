#pragma once

class QWidget;

namespace kadrion {

class ProgramFiles;

// The main window's place and size: read from the options file at the first showing, written
// back at close (WindowLeft, WindowTop, WindowWidth, WindowHeight).
void RestoreGeometry(QWidget& window, const ProgramFiles& files);
// Throws what the options file throws when it cannot be written.
void WriteGeometry(const QWidget& window, const ProgramFiles& files);

}  // namespace kadrion
