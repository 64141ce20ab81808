#pragma once

#include <QString>

#include "store/path_mapping.h"

namespace kadrion {

// Where the program keeps its state, decided once at start. "Portable": beside the executable, as
// in the folder scripts/run lays out or an exported copy carried on a stick. Otherwise the user's
// data folder, as for a program installed from a package.

// What the decision looks at.
struct FolderFacts {
  QString executable_folder;
  bool holds_data = false;     // "Photos.dat" or "PhotoOptions.ini" is there
  bool writable = false;       // the user may create files there
  bool system_prefix = false;  // a folder the system's packages install into
  bool installed = false;      // the shipped files are in the prefix's share/kadrion, not beside it
                               // (installed by cmake --install, into ~/.local too)
  QString xdg_data_home;       // $XDG_DATA_HOME, empty when unset
  QString home;                // $HOME
};

// The user's data folder for the program: $XDG_DATA_HOME/kadrion when that is an absolute path,
// else ~/.local/share/kadrion.
QString UserDataFolder(const QString& xdg_data_home, const QString& home);

// The program folder: the executable's folder when it already holds the data, or when it is
// writable, not a system prefix and not an installed layout; the user's data folder otherwise.
QString ChooseProgramFolder(const FolderFacts& facts);

// Whether `folder` (absolute) lies where the system's packages install: /usr, /opt, /snap, /nix,
// /app, /bin, /sbin, /lib.
bool IsSystemPrefix(const QString& folder);

// The facts of `executable_folder` as the file system and the environment give them now.
FolderFacts ReadFolderFacts(const QString& executable_folder);

// Where the files the program ships and only reads ("Cant Open.jpg", "Cant Open.gif",
// "nextversion.htm") are: beside the executable when they are there (a portable folder), else in
// the share/kadrion folder of the prefix the executable was installed into.
QString ShippedFilesFolder(const QString& executable_folder);

// How the database of `program_folder` is read: when its options name the folder an export made it
// for (ExportFolder) and that is not this folder, paths under that folder are read under this one.
// Options that cannot be read map nothing.
PathMapping ReadStoredPaths(const QString& program_folder);

// Makes the program folder when it is missing (the user's data folder: private, 0700). False, with
// the reason in *problem, when it cannot be made.
bool MakeProgramFolder(const QString& folder, QString* problem);

}  // namespace kadrion
