#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/picture_formats.h"
#include "store/path_mapping.h"
#include "web/web_plan.h"

namespace kadrion {

// The albums of the database `db` as the web album shows them: those whose keys are in `keys`
// (all of them when it is empty), in the database's order. Throws StoreError as the store does.
std::vector<WebAlbum> ReadWebAlbums(const std::filesystem::path& db, const std::vector<std::int32_t>& keys,
                                    const PathMapping& paths = {});

// How far a running build is.
struct WebProgress {
  std::size_t files_done = 0;
  std::size_t files_total = 0;
  std::string current;  // the file being made, as named inside the web album
};

struct WebWriteOptions {
  WebOptions web;
  // The PNG of the tinted sheet texture for the index page; none when empty.
  std::string texture_png;
  // Told as files are made (from the worker threads, one call at a time); false stops the build.
  std::function<bool(const WebProgress&)> progress;
  // Threads that decode and encode pictures; 0: one per core.
  int threads = 0;
  // How picture files are told by their names, as the program's setting AllFormats says: the web
  // album shows what the program shows, so with the setting off a PNG or HEIC an album names is left
  // out (the program shows it as a picture it cannot open).
  FormatRule rule = FormatRule::kClassic;
};

struct WebReport {
  bool cancelled = false;
  std::size_t written = 0;            // files made or rewritten
  std::size_t reused = 0;             // files already up to date
  std::size_t removed = 0;            // files of an earlier build no longer in the album
  std::size_t decoded = 0;            // pictures decoded
  std::vector<std::string> failed;    // "<file>: <problem>" for what could not be written
  std::vector<std::string> left_out;  // sources not in the album: "<file>: <why>"
};

// Why a build was refused before anything was written; what() is in Russian and names the folder.
class WebRefused : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The name of the small file that marks a folder as a web album of ours and says what each of its
// files was made from (hashes only: it names no folder of the user's computer).
inline constexpr char kWebManifestName[] = "kadrion-web.txt";

// Writes the web album of `albums` into `target` (made when missing), or brings an earlier one
// there up to date: files whose sources and settings are unchanged are kept, files of the earlier
// build that the album no longer has are removed. A target that holds anything but a web album of
// ours is refused unless it is empty, as are a relative target and the root folder. Below the
// target no link is followed and nothing but a regular file is replaced; each file is written under
// a temporary name and renamed into place, and the manifest goes in last, after everything is
// flushed to disk.
WebReport WriteWebAlbum(const std::vector<WebAlbum>& albums, const std::filesystem::path& target,
                        const WebWriteOptions& options);

}  // namespace kadrion
