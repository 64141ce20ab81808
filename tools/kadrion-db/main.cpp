// kadrion-db: the command-line companion of the album database.
//   kadrion-db dump PATH    every album record and picture entry as one JSON document
//   kadrion-db check PATH   whether the database is sound
//   kadrion-db repair PATH  keeps what lies before the damage an interrupted append left
//   kadrion-db web PROGRAM_FOLDER TARGET [--album N]... [--size PIXELS] [--keep-location]
//                           the albums as a web album in TARGET (made again from a scheduled job)
// An interrupted change of the database in place is rolled back first (its journal).
// PATH is a "Photos.dat" or a folder holding one. Problems are reported in the program's own
// (Russian) words, as the program's messages give them.

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "assets/asset_path.h"
#include "common/program_file_names.h"
#include "options/option_keys.h"
#include "options/options_file.h"
#include "session/program_folder.h"
#include "store/records.h"
#include "store/rollback_journal.h"
#include "store/store_error.h"
#include "store/store_repair.h"
#include "store/store_rewrite.h"
#include "store/store_scanner.h"
#include "web/web_jpeg.h"
#include "web/web_writer.h"

namespace kadrion {
namespace {

// Printed on stdout for --help or -h with status 0, and on stderr with status 2 for any bad
// command line; the exit statuses it lists are the ones Dump, Check, Repair and Web return.
constexpr char kUsage[] =
    "usage: kadrion-db dump PATH    print every album and picture entry as JSON\n"
    "       kadrion-db check PATH   check that the database is sound\n"
    "       kadrion-db repair PATH  cut off what an interrupted append left at the end\n"
    "       kadrion-db web PROGRAM_FOLDER TARGET [--album N]... [--size PIXELS] [--keep-location]\n"
    "                               write the albums (all, or those of the keys given) as a web album\n"
    "PATH is a Photos.dat or a folder holding one. --size is the pictures' long side (default 2048;\n"
    "0 keeps their own size); --keep-location keeps the camera's EXIF block with its place of taking.\n"
    "Exit status: 0 the database is sound (or the web album is written whole), 1 it cannot be read\n"
    "or is damaged (or files could not be written), 2 usage.\n";

// Escapes only the quote, the backslash and bytes below 0x20, so the JSON stays valid; every other
// byte, including UTF-8 for Russian names, is copied unchanged.
std::string JsonString(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"') {
      out += "\\\"";
    } else if (c == '\\') {
      out += "\\\\";
    } else if (u < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof(escape), "\\u%04x", u);
      out += escape;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// With an error_code, a path that does not exist or cannot be inspected is returned as given, and
// opening it later reports the problem instead of this check throwing.
std::filesystem::path DatabasePath(const std::filesystem::path& path) {
  std::error_code error;
  if (std::filesystem::is_directory(path, error)) return path / kDatabaseFileName;
  return path;
}

// A record whose key is not its position + 1 makes a lookup by key and a read by position
// disagree; the program relies on them agreeing.
std::optional<std::string> KeyMismatch(std::int32_t index, std::int32_t key) {
  // The first record (index 0) must hold key 1; a record at index 3 holding key 7 gives the text
  // naming 3, 7 and 4.
  if (key == index + 1) return std::nullopt;
  return "в альбоме " + std::to_string(index) + " записан ключ " + std::to_string(key) + " вместо " +
         std::to_string(index + 1);
}

// Builds both arrays as text before printing anything, so the output is always one complete JSON
// document; after damage it holds what was read before the damage, with status 1.
int Dump(const std::filesystem::path& db) {
  std::string albums;
  std::string entries;
  int status = 0;
  try {
    StoreScanner scanner(db);
    const std::int32_t count = scanner.AlbumCount();
    for (std::int32_t i = 0; i < count; ++i) {
      const AlbumRecord record = scanner.ReadAlbumRecord(i);
      // The first item opens with a bare line break and each later one with a comma first, so
      // there is never a trailing comma.
      albums += std::string(albums.empty() ? "\n    " : ",\n    ") + "{\"index\": " + std::to_string(i) +
                ", \"key\": " + std::to_string(record.AlbumKey) +
                ", \"name\": " + JsonString(record.AlbumName) +
                ", \"cover\": " + JsonString(record.CoverFile) +
                ", \"background\": " + JsonString(record.BackgroundFile) +
                ", \"music\": " + JsonString(record.MusicFile) + "}";
    }
    while (scanner.NextEntry()) {
      // The entry's offset is taken from its header before ReadEntry, while the scanner still
      // stands at that entry.
      const std::uint64_t offset = scanner.header().offset;
      const PhotoEntry entry = scanner.ReadEntry();
      entries += std::string(entries.empty() ? "\n    " : ",\n    ") +
                 "{\"offset\": " + std::to_string(offset) + ", \"key\": " + std::to_string(entry.AlbumKey) +
                 ", \"number\": " + std::to_string(entry.PictureNumber) +
                 ", \"file\": " + JsonString(entry.FileName) + ", \"sound\": " + JsonString(entry.SoundFile) +
                 ", \"title\": " + JsonString(entry.Title) + ", \"date\": " + JsonString(entry.Date) +
                 ", \"description\": " + JsonString(entry.Description) + "}";
    }
  } catch (const StoreError& e) {
    std::cerr << "kadrion-db: " << e.what() << '\n';
    status = 1;
    // A file that cannot be opened has nothing to show; damage shows what came before it.
    if (e.kind() == StoreError::Kind::kCannotOpen) return status;
  }
  // An empty array prints as [] without a blank line inside.
  std::cout << "{\n  \"albums\": [" << albums << (albums.empty() ? "" : "\n  ") << "],\n  \"entries\": ["
            << entries << (entries.empty() ? "" : "\n  ") << "]\n}\n";
  return status;
}

// Reports on stdout, errors included, and returns 0 only when every album key matches its
// position, every entry can be read and none has key 0.
int Check(const std::filesystem::path& db) {
  try {
    StoreScanner scanner(db);
    const std::int32_t count = scanner.AlbumCount();
    for (std::int32_t i = 0; i < count; ++i) {
      if (auto mismatch = KeyMismatch(i, scanner.ReadAlbumKey(i))) {
        // The reported offset points at the bad album record, counted past the album count field,
        // one fixed-size record per album.
        throw StoreError(StoreError::Kind::kDamaged, db,
                         kAlbumCountSize + kAlbumRecordSize * static_cast<std::uint64_t>(i), *mismatch);
      }
    }
    std::uint64_t entries = 0;
    std::uint64_t keyless = 0;
    while (scanner.NextEntry()) {
      ++entries;
      if (scanner.header().AlbumKey == 0) ++keyless;
    }
    // Keyless entries do not stop the scan; they are counted, and the database is called unsound
    // with a pointer to repair.
    if (keyless > 0) {
      std::cout << db.string() << ": записей с ключом 0 (след прерванного добавления): " << keyless
                << "; kadrion-db repair уберёт их\n";
      return 1;
    }
    std::cout << db.string() << ": файл исправен: альбомов " << count << ", записей " << entries << ", байт "
              << scanner.size() << "\n";
    return 0;
  } catch (const StoreError& e) {
    std::cout << e.what() << '\n';
    return 1;
  }
}

// Plans first, and only rewrites the file when the plan finds something to remove; damage to the
// album count or album records leaves no plan and cannot be repaired.
int Repair(const std::filesystem::path& db) {
  try {
    const std::optional<RepairPlan> plan = PlanRepair(db);
    if (!plan) {
      std::cout << db.string() << ": повреждены число альбомов или записи альбомов; это не исправить\n";
      return 1;
    }
    if (!plan->NeedsRepair()) {
      std::cout << db.string() << ": исправлять нечего\n";
      return 0;
    }
    RepairDatabase(db, *plan);
    std::cout << db.string() << ": " << plan->damage << "; оставлено записей " << plan->entries << " ("
              << plan->keep << " байт), отброшено " << (plan->size - plan->keep) << " байт";
    if (plan->dropped > 0) std::cout << " (записей с ключом 0: " << plan->dropped << ")";
    std::cout << "\n";
    return 0;
  } catch (const StoreError& e) {
    std::cout << e.what() << '\n';
    return 1;
  }
}

// Reads a whole number of at most `max`; none for anything else.
std::optional<int> Whole(std::string_view text, int max) {
  // Nine digits at most keeps the value below 1,000,000,000, so it cannot overflow an int; signs,
  // spaces and an empty text are refused, and "0012" reads as 12.
  if (text.empty() || text.size() > 9) return std::nullopt;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value > max) return std::nullopt;
  return value;
}

// argv[1] is "web", so the program folder and the target are argv[2] and argv[3], and options
// start at argv[4].
int Web(int argc, char** argv) {
  if (argc < 4) {
    std::cerr << kUsage;
    return 2;
  }
  const std::filesystem::path folder = argv[2];
  const std::filesystem::path target = argv[3];
  std::vector<std::int32_t> keys;
  WebWriteOptions options;
  for (int i = 4; i < argc; ++i) {
    const std::string_view argument = argv[i];
    std::optional<int> value;
    // A value is read only when another argument follows, and that argument is consumed; "--size"
    // as the last argument keeps no value and ends in the usage error.
    if ((argument == "--album" || argument == "--size") && i + 1 < argc)
      value = Whole(argv[++i], 1'000'000'000);
    // Album key 0 and a missing or bad number are refused. A size must be 0 or lie between 64 and
    // 32768.
    if (argument == "--album" && value && *value > 0) {
      keys.push_back(*value);
    } else if (argument == "--size" && value && (*value == 0 || (*value >= 64 && *value <= 32768))) {
      options.web.long_side = *value;
    } else if (argument == "--keep-location") {
      options.web.keep_location = true;
    } else {
      std::cerr << "kadrion-db: unknown or bad argument \"" << argument << "\"\n" << kUsage;
      return 2;
    }
  }
  try {
    // An interrupted change is rolled back before the database is read; a problem with the journal
    // is reported, but the web album is still written.
    if (const RollbackResult rollback = RollBackJournal(folder); !rollback.problem.empty())
      std::cerr << "kadrion-db: " << rollback.problem << '\n';
    const OptionsFile ini(folder / kOptionsFileName);
    // Colour and format rule come from the program folder's options file, and the page texture is
    // tinted with that same colour.
    options.web.colour = Read(ini, kColor);
    options.web.sounds = true;
    options.rule = Read(ini, kAllFormats) ? FormatRule::kAllFormats : FormatRule::kClassic;
    options.texture_png = TintedTexturePng(QImage(AssetPath("sheet.png")), options.web.colour);
    const PathMapping paths = ReadStoredPaths(QString::fromStdString(folder.string()));
    const WebReport report =
        WriteWebAlbum(ReadWebAlbums(folder / kDatabaseFileName, keys, paths), target, options);
    for (const std::string& line : report.left_out) std::cerr << "kadrion-db: пропущен " << line << '\n';
    for (const std::string& line : report.failed) std::cerr << "kadrion-db: не записан " << line << '\n';
    std::cout << target.string() << ": записано файлов " << report.written << ", без изменений "
              << report.reused << ", удалено " << report.removed << "\n";
    // Pictures left out are only reported; a file that could not be written makes the status 1.
    return report.failed.empty() ? 0 : 1;
  } catch (const std::exception& e) {
    std::cerr << "kadrion-db: " << e.what() << '\n';
    return 1;
  }
}

}  // namespace
}  // namespace kadrion

// The checks run in order: help first, then web with its own argument count, and any other command
// needs exactly three arguments.
int main(int argc, char** argv) {
  if (argc == 2 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h")) {
    std::cout << kadrion::kUsage;
    return 0;
  }
  if (argc >= 2 && std::string_view(argv[1]) == "web") return kadrion::Web(argc, argv);
  if (argc != 3) {
    std::cerr << kadrion::kUsage;
    return 2;
  }
  const std::string_view command = argv[1];
  const std::filesystem::path db = kadrion::DatabasePath(argv[2]);
  if (command != "dump" && command != "check" && command != "repair") {
    std::cerr << "kadrion-db: unknown command \"" << command << "\"\n" << kadrion::kUsage;
    return 2;
  }
  // A change that a crash interrupted is undone before the database is looked at.
  const kadrion::RollbackResult rollback = kadrion::RollBackJournalOf(db);
  if (!rollback.problem.empty()) std::cerr << "kadrion-db: " << rollback.problem << '\n';
  if (rollback.done == kadrion::Rollback::kRolledBack)
    std::cerr << "kadrion-db: прерванное изменение базы отменено по журналу\n";
  if (command == "dump") return kadrion::Dump(db);
  if (command == "repair") return kadrion::Repair(db);
  // Command has already been checked, so anything that is not dump or repair is check.
  return kadrion::Check(db);
}
