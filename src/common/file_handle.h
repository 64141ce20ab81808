#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace kadrion {

// The reason an open refused a path that holds something other than a regular file (a FIFO, a
// device, a socket, a folder). Outside the range of errno values; SystemErrorText knows it.
inline constexpr int kNotRegularFile = 0x10000;

// A file descriptor that closes itself. Move-only: exactly one owner closes it.
class FileHandle {
 public:
  FileHandle() = default;
  explicit FileHandle(int fd) : fd_(fd) {}
  ~FileHandle() { Close(); }
  FileHandle(FileHandle&& other) noexcept : fd_(other.Release()) {}
  FileHandle& operator=(FileHandle&& other) noexcept;
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  explicit operator bool() const { return valid(); }
  // Gives the descriptor away; the handle is empty afterwards.
  int Release();
  // Closes now: 0, or the errno of close(), which may be a write that never reached the disk.
  int Close();

 private:
  int fd_ = -1;
};

// A file opened, or why it was not.
struct OpenedFile {
  FileHandle file;
  int error = 0;        // the errno of the call that failed, or kNotRegularFile; 0 when open
  struct stat info {};  // of the open file
  explicit operator bool() const { return file.valid(); }
};

enum class Links {
  kFollow,  // a symbolic link at the path is followed (folders on the way always are)
  kRefuse,  // a symbolic link at the path is refused (ELOOP)
};

// Opens an existing regular file for reading. The open itself does not block, so that a FIFO or
// a device planted at the path cannot hang the caller; anything but a regular file is refused
// with kNotRegularFile; then the descriptor is made blocking again for ordinary reads. `folder`
// is a folder's descriptor that a relative `path` starts from (AT_FDCWD: the current folder).
OpenedFile OpenRegularForReading(const std::filesystem::path& path, Links links = Links::kFollow,
                                 int folder = AT_FDCWD);
// The same for writing in place (O_WRONLY, never created, never truncated).
OpenedFile OpenRegularForWriting(const std::filesystem::path& path, Links links = Links::kFollow,
                                 int folder = AT_FDCWD);

// Opens the folder `name` under `folder` (AT_FDCWD: the current folder) without following a
// symbolic link at `name`.
OpenedFile OpenFolderNoFollow(int folder, const std::filesystem::path& name);
// The same, following a link at `name`.
OpenedFile OpenFolder(int folder, const std::filesystem::path& name);

// Creates the file `name` in the folder `folder` for writing: exclusively (an existing file or
// link of that name fails with EEXIST) and without following any link.
OpenedFile CreateNoFollow(int folder, const std::filesystem::path& name, mode_t mode);

// Opens the regular file `name` under `folder` for writing, made with `mode` when missing (a lock
// file): a link at `name` is refused (ELOOP), a FIFO or device there is refused without waiting
// (kNotRegularFile), and one made by someone else meanwhile is opened.
OpenedFile OpenOrCreateForWriting(int folder, const std::filesystem::path& name, mode_t mode);

// Writes all of `bytes` at offset `at` (pwrite, retried after interruptions and short writes):
// 0, or the errno of the write that failed. `written`, when given, counts the bytes that went out.
int WriteAllAt(int fd, std::uint64_t at, std::string_view bytes, std::uint64_t* written = nullptr);

}  // namespace kadrion
