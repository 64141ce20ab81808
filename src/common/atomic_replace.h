#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "common/file_handle.h"

namespace kadrion {

// The calls that change something on disk while a file is replaced, in the order they happen.
enum class FileStep {
  kWrite,       // one write() of the working copy
  kSync,        // fsync() of the complete working copy
  kDeleteFile,  // a step of the caller after the flush of the folder (RemovePicture deletes the
                // picture file then)
  kReplace,     // rename() of the working copy over the file
  kSyncFolder,  // fsync() of the folder, which makes the rename last
};

// How a replacement goes about its work. The defaults are what the program uses for its own files.
struct ReplaceOptions {
  // Bytes gathered before each write of the working copy.
  size_t buffer_size = size_t{1} << 20;
  // Called just before each call of FileStep; a nonzero errno value makes that call fail with
  // it instead. For tests, which make disks fill up and processes die at chosen moments.
  std::function<int(FileStep)> before_step;
  // Whether the copy is flushed to disk before the rename (a cache, which may lose a file to a
  // power cut, need not be), and the folder after it (a writer of many files in one folder may
  // flush the folder once, after the last).
  bool flush_file = true;
  bool flush_folder = true;
  // The copy's permission bits, less the umask; unset: a file replaced keeps its own (and its
  // owner), a new file takes 0666.
  std::optional<mode_t> mode;
};

// A name for a working file of this process, unique within it: ".kadrion-PID-N.part".
std::string WorkingFileName();
inline constexpr std::string_view kWorkingFilePrefix = ".kadrion-";
inline constexpr std::string_view kWorkingFileSuffix = ".part";

// Runs the hook of `options` for `step`, if there is one: nonzero means "fail with this errno".
int BeforeStep(const ReplaceOptions& options, FileStep step);

// A replacement that did not happen. The file being replaced is byte for byte as it was, and
// the working copy is gone (but for kSyncFailed, after which the new file stands unflushed). what() is
// "<file>: <problem>", in Russian.
class ReplaceError : public std::runtime_error {
 public:
  enum class Kind {
    kRefused,        // the file is write-protected, or is no regular file
    kCannotCreate,   // the working copy cannot be created
    kWriteFailed,    // writing or flushing the working copy failed
    kReplaceFailed,  // the complete working copy could not take the file's place
    kSyncFailed,     // the file took its place, but its folder could not be flushed: a power cut
                     // may still bring the old file back
  };

  ReplaceError(Kind kind, std::filesystem::path file, std::uint64_t written, std::string problem);

  Kind kind() const { return kind_; }
  // The file the failure concerns: the working copy, or the file being replaced.
  const std::filesystem::path& file() const { return file_; }
  // Bytes of the working copy written when it failed.
  std::uint64_t written() const { return written_; }
  // What went wrong, in Russian, without the file name.
  const std::string& problem() const { return problem_; }

 private:
  Kind kind_;
  std::filesystem::path file_;
  std::uint64_t written_;
  std::string problem_;
};

// Replaces a file with new contents so that after a crash at any moment the file is either the
// old one or the new one, whole:
//  - a file that is a symbolic link is resolved (link to link too), and the file it leads to
//    is replaced; the link stays a link. The working copy lives beside the resolved file, so
//    that the rename stays within one file system;
//  - a file whose permission bits allow no write, or that is no regular file, is refused;
//  - the working copy is created afresh (whatever a crash left under its name is removed
//    first), exclusively and without following links, with the old file's permission bits
//    (0666 less the umask for a new file);
//  - the caller streams its bytes through Write() (buffered: a large file costs a few large
//    writes);
//  - Replace() flushes the copy to disk, checks it holds every byte written, renames it over
//    the file and flushes the folder.
// Every failure throws ReplaceError; the working copy is removed unless Replace() succeeded.
class AtomicReplace {
 public:
  // `target` need not exist. `copy_name` is the working copy's file name, without folders.
  AtomicReplace(const std::filesystem::path& target, std::string_view copy_name,
                const ReplaceOptions& options = {});
  // The file `name` (no folders) in the open folder `folder`, which must stay open as long as this
  // lives. Nothing is followed: a link at `name` is refused as no regular file.
  AtomicReplace(int folder, std::string_view name, std::string_view copy_name,
                const ReplaceOptions& options = {});
  ~AtomicReplace();
  AtomicReplace(const AtomicReplace&) = delete;
  AtomicReplace& operator=(const AtomicReplace&) = delete;

  // The file that is replaced (the target with its links resolved) and the working copy.
  const std::filesystem::path& target() const { return target_; }
  const std::filesystem::path& copy() const { return copy_; }

  void Write(std::string_view bytes);
  // Copies what remains of the open file `in` into the copy, inside the kernel where it can, in
  // pieces of a few MiB; `more`, given the bytes copied so far, is asked between pieces and false
  // stops the copy with ECANCELED. 0, or the errno of the read or write that failed.
  int CopyFrom(int in, const std::function<bool(std::uint64_t copied)>& more = {});
  // Bytes handed to Write() or copied so far.
  std::uint64_t size() const { return written_ + used_; }

  // Flushes the complete copy to disk and closes it: after this, the copy is whole on disk and
  // only the rename is left. Replace() calls it when it was not called.
  void Finish();
  // The rename over the target and the flush of its folder.
  void Replace();

 private:
  // Where the file is: its open folder (owned here, or the caller's), the folder as messages name it,
  // and the file's name in it.
  struct Place {
    int folder = -1;
    FileHandle own_folder;
    std::filesystem::path shown_folder;
    std::string name;
  };
  // The folder of `target` (its links resolved) opened.
  static Place PlaceOf(const std::filesystem::path& target);
  // Both forms come here: the file `place.name` in the open folder `place.folder`.
  AtomicReplace(Place place, std::string_view copy_name, const ReplaceOptions& options);
  void Open(std::string_view copy_name);
  int CopyPieces(int in, const std::function<bool(std::uint64_t copied)>& more);
  void Flush();
  [[noreturn]] void Fail(ReplaceError::Kind kind, const std::filesystem::path& file, std::string problem);

  ReplaceOptions options_;
  std::filesystem::path target_;
  std::filesystem::path copy_;
  FileHandle own_folder_;
  int folder_ = -1;
  std::string name_;
  std::string copy_name_;
  FileHandle fd_;
  size_t capacity_;
  std::unique_ptr<char[]> buffer_;
  size_t used_ = 0;
  std::uint64_t written_ = 0;
  bool finished_ = false;
  bool replaced_ = false;
};

// Flushes the folder `folder` (or `name` under the folder handle `folder`) to disk, so that the
// creates, renames and removals in it last across a power cut: 0, or the errno of the failure. A
// file system that cannot flush folders (EINVAL) counts as flushed.
int SyncFolder(const std::filesystem::path& folder);
int SyncFolderAt(int folder, const std::filesystem::path& name);

// Writes `bytes` as the file `name` of `folder` through an AtomicReplace (working copy `name` +
// ".part"): afterwards the file is whole on disk, and a crash at any moment leaves it old or new.
void WriteFileAtomically(const std::filesystem::path& folder, std::string_view name, std::string_view bytes,
                         const ReplaceOptions& options = {});
// The same in the open folder `folder`, following no link, with a working file of WorkingFileName().
void WriteFileAtomically(int folder, std::string_view name, std::string_view bytes,
                         const ReplaceOptions& options = {});

// Puts a copy of `from` at `to` through an AtomicReplace (working copy `to`'s name + ".part"), so
// that `to` is either what it was or the whole copy. A `from` that cannot be opened throws
// std::filesystem::filesystem_error naming it; a failure of the copy throws ReplaceError.
void CopyFileWhole(const std::filesystem::path& from, const std::filesystem::path& to,
                   const ReplaceOptions& options = {});
// The same into the file `name` of the open folder `folder`, following no link, with a working file
// of WorkingFileName().
void CopyFileWhole(const std::filesystem::path& from, int folder, std::string_view name,
                   const ReplaceOptions& options = {});

}  // namespace kadrion
