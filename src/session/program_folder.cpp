/*
 * Decides where the program keeps its data and where the files it ships are found. ReadFolderFacts
 * gathers what the executable's folder holds and allows, and ChooseProgramFolder turns those facts
 * into a folder, which MakeProgramFolder creates. ReadStoredPaths builds the path mapping from the
 * export folder recorded in the options file.
 */
#include "session/program_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <filesystem>

#include "options/option_keys.h"
#include "options/options_file.h"

namespace kadrion {

QString UserDataFolder(const QString& xdg_data_home, const QString& home) {
  // A relative $XDG_DATA_HOME is not a data folder: it is passed over.
  const QString base =
      QDir::isAbsolutePath(xdg_data_home) ? xdg_data_home : home + QStringLiteral("/.local/share");
  // An empty $XDG_DATA_HOME with home /home/u gives /home/u/.local/share/kadrion.
  return QDir::cleanPath(base + QStringLiteral("/kadrion"));
}

QString ChooseProgramFolder(const FolderFacts& facts) {
  // Data already beside the executable wins; otherwise a writable folder outside the system
  // prefixes that is not an installed layout is used as it is, and anything else falls back to the
  // user's data folder.
  if (facts.holds_data) return facts.executable_folder;
  if (facts.writable && !facts.system_prefix && !facts.installed) return facts.executable_folder;
  return UserDataFolder(facts.xdg_data_home, facts.home);
}

bool IsSystemPrefix(const QString& folder) {
  const QString clean = QDir::cleanPath(folder);
  for (const char* prefix : {"/usr", "/opt", "/snap", "/nix", "/app", "/bin", "/sbin", "/lib"}) {
    const QString root = QString::fromLatin1(prefix);
    // Matching the root whole, or followed by '/', keeps /usrdata from counting while /opt/kadrion
    // does.
    if (clean == root || clean.startsWith(root + '/')) return true;
  }
  return false;
}

FolderFacts ReadFolderFacts(const QString& executable_folder) {
  FolderFacts facts;
  facts.executable_folder = executable_folder;
  const QDir folder(executable_folder);
  facts.holds_data = QFileInfo::exists(folder.filePath(QLatin1String(kDatabaseFileName))) ||
                     QFileInfo::exists(folder.filePath(QLatin1String(kOptionsFileName)));
  // Tried, not guessed from the permission bits: a read-only mount or a stick's full disk says no.
  QTemporaryFile probe(folder.filePath(QStringLiteral(".kadrion-probe-XXXXXX")));
  // The probe file lasts only for this call: QTemporaryFile removes it when it is destroyed.
  facts.writable = probe.open();
  const QString canonical = QFileInfo(executable_folder).canonicalFilePath();
  // Symlinks are resolved first, and an empty canonical path falls back to the folder as given.
  facts.system_prefix = IsSystemPrefix(canonical.isEmpty() ? executable_folder : canonical);
  facts.installed = ShippedFilesFolder(executable_folder) != executable_folder;
  facts.xdg_data_home = qEnvironmentVariable("XDG_DATA_HOME");
  facts.home = QDir::homePath();
  return facts;
}

QString ShippedFilesFolder(const QString& executable_folder) {
  const QDir beside(executable_folder);
  if (QFileInfo::exists(beside.filePath(QStringLiteral("Cant Open.jpg")))) return executable_folder;
  const QString installed = QDir::cleanPath(beside.filePath(QStringLiteral("../share/kadrion")));
  // A share/kadrion folder beside the executable's folder marks an installed layout.
  if (QFileInfo(installed).isDir()) return installed;
  return executable_folder;
}

PathMapping ReadStoredPaths(const QString& program_folder) {
  std::string recorded;
  try {
    const OptionsFile options(std::filesystem::path(program_folder.toStdString()) / kOptionsFileName);
    recorded = Read(options, kExportFolder);
  } catch (const std::exception&) {
    return {};  // options that cannot be read are told about where they are read for themselves
  }
  return PathMapping(recorded, program_folder.toStdString());
}

bool MakeProgramFolder(const QString& folder, QString* problem) {
  if (QFileInfo(folder).isDir()) return true;
  if (!QDir().mkpath(folder)) {
    if (problem) *problem = QStringLiteral("папку «%1» не удаётся создать").arg(folder);
    return false;
  }
  // Set only on a folder created here, giving the owner alone access to it.
  QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  return true;
}

}  // namespace kadrion
