#pragma once

class QLabel;

namespace kadrion {

class DecodeService;
class FileChooserDialog;

// Shows the picture under the file chooser's cursor in `preview`, fitted to the label's size and
// decoded there by `decoder`, off the interface thread: moving the cursor over a large BMP or GIF
// never holds the chooser. A file that is no picture leaves the preview empty.
void AttachPicturePreview(FileChooserDialog& dialog, QLabel* preview, DecodeService& decoder);

}  // namespace kadrion
