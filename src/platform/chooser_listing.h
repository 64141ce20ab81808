#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace kadrion {

// One entry a file chooser offers: a folder to go into, or a file to choose.
struct ChooserEntry {
  QString name;
  bool folder = false;
  // The name's bytes are no UTF-8 text, so the path made of it would not lead back to the file: it
  // is shown, but cannot be chosen.
  bool garbled = false;

  bool operator==(const ChooserEntry&) const = default;
};

// What a file chooser shows of a folder: its entries, or why it cannot be read.
struct ChooserListing {
  QList<ChooserEntry> entries;
  QString error;  // in the user's words; empty when the folder was read
};

// What a chooser shows in place of a folder's entries while they are read, and when they cannot be.
inline const QString kReadingFolderText = QStringLiteral("Чтение папки…");
inline QString UnreadableFolderText(const QString& reason) {
  return QStringLiteral("Не удалось прочитать папку: %1.").arg(reason);
}

// The entries of `folder` a file chooser offers: its folders, then the regular files whose names
// match one of `patterns` (wildcards, letter case ignored; every file when there are none), each
// group in the order a file manager shows them. A symbolic link counts as what it leads to; a
// link that leads nowhere, FIFOs, sockets and devices are left out and never opened, and so are
// hidden entries (names starting with a dot). Touches the disk: call it off the interface thread.
ChooserListing ListChooserFolder(const QString& folder, const QStringList& patterns);
// The same without the files: only the folders of `folder`, for a chooser of folders.
ChooserListing ListChooserFolders(const QString& folder);

// What a path the user typed names, as a file chooser acts on it (a link counts as what it leads to).
enum class PathKind { kMissing, kFolder, kFile, kOther };

struct PathCheck {
  PathKind kind = PathKind::kMissing;
  QString error;  // why it could not be looked at, in the user's words (kMissing only)
};

// Looks at `path` without opening it. Touches the disk: call it off the interface thread.
PathCheck CheckChosenPath(const QString& path);

}  // namespace kadrion
