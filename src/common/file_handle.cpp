/*
 * Wraps the POSIX open calls so that each gives an OpenedFile, a descriptor owned by a FileHandle
 * or the errno that stopped it, and adds a looped positioned write. OpenAtChecked is the shared
 * core: it retries openat after EINTR, always adds O_CLOEXEC and fills in fstat. OpenRegular adds
 * the non-blocking open, the regular-file test and the switch back to blocking mode, and it backs
 * the reading, writing and open-or-create entry points. The folder and create calls go straight to
 * OpenAtChecked.
 */
#include "common/file_handle.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace kadrion {
namespace {

// openat without EINTR, and the file's facts; the descriptor is closed again when either fails.
OpenedFile OpenAtChecked(int folder, const std::filesystem::path& name, int flags, mode_t mode = 0) {
  OpenedFile opened;
  int fd;
  do {
    fd = ::openat(folder, name.c_str(), flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    opened.error = errno;
    return opened;
  }
  // The descriptor is owned from here on, so the early return after a failed fstat closes it
  // through this handle's destructor.
  FileHandle file(fd);
  if (::fstat(fd, &opened.info) != 0) {
    opened.error = errno;
    return opened;
  }
  // It is moved in only after fstat succeeds, so a caller's non-empty file always comes with a
  // filled-in `info` and `error` 0.
  opened.file = std::move(file);
  return opened;
}

OpenedFile OpenRegular(int folder, const std::filesystem::path& path, int access, Links links) {
  OpenedFile opened = OpenAtChecked(
      folder, path, access | O_NONBLOCK | O_NOCTTY | (links == Links::kRefuse ? O_NOFOLLOW : 0));
  if (opened.error != 0) return opened;
  if (!S_ISREG(opened.info.st_mode)) {
    opened.error = kNotRegularFile;
  } else {
    // Reads and writes of a regular file wait as they always do.
    const int status = ::fcntl(opened.file.get(), F_GETFL);
    // Clearing O_NONBLOCK needs the current flags first; if either fcntl fails its errno becomes
    // the error and the descriptor is closed below.
    if (status < 0 || ::fcntl(opened.file.get(), F_SETFL, status & ~O_NONBLOCK) != 0) opened.error = errno;
  }
  // Closing on any error keeps OpenedFile's bool test true only for a usable regular file.
  if (opened.error != 0) opened.file.Close();
  return opened;
}

}  // namespace

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
  // Without this guard a self-move would close the descriptor and then take back -1 from Release.
  if (this != &other) {
    Close();
    fd_ = other.Release();
  }
  return *this;
}

int FileHandle::Release() { return std::exchange(fd_, -1); }

int FileHandle::Close() {
  const int fd = Release();
  // Release comes first, so the handle is empty even when close() fails; an already empty handle
  // gives 0.
  return fd < 0 || ::close(fd) == 0 ? 0 : errno;
}

OpenedFile OpenRegularForReading(const std::filesystem::path& path, Links links, int folder) {
  return OpenRegular(folder, path, O_RDONLY, links);
}

OpenedFile OpenRegularForWriting(const std::filesystem::path& path, Links links, int folder) {
  return OpenRegular(folder, path, O_WRONLY, links);
}

// O_DIRECTORY refuses a FIFO or a device at the path without opening it.
OpenedFile OpenFolderNoFollow(int folder, const std::filesystem::path& name) {
  return OpenAtChecked(folder, name, O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW);
}

OpenedFile OpenFolder(int folder, const std::filesystem::path& name) {
  return OpenAtChecked(folder, name, O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_NOCTTY);
}

OpenedFile CreateNoFollow(int folder, const std::filesystem::path& name, mode_t mode) {
  return OpenAtChecked(folder, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, mode);
}

OpenedFile OpenOrCreateForWriting(int folder, const std::filesystem::path& name, mode_t mode) {
  OpenedFile opened = OpenRegular(folder, name, O_WRONLY, Links::kRefuse);
  // Only a missing file leads to creation. If another process makes the name between the two
  // calls, O_EXCL fails with EEXIST and the third call opens what it made, still refusing a link
  // (ELOOP) or a non-regular file.
  if (!opened && opened.error == ENOENT) {
    opened = CreateNoFollow(folder, name, mode);
    if (!opened && opened.error == EEXIST) opened = OpenRegular(folder, name, O_WRONLY, Links::kRefuse);
  }
  return opened;
}

int WriteAllAt(int fd, std::uint64_t at, std::string_view bytes, std::uint64_t* written) {
  while (!bytes.empty()) {
    const ssize_t put = ::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(at));
    if (put < 0 && errno == EINTR) continue;
    // A pwrite that writes nothing on a non-empty buffer would loop forever, so it is reported as
    // EIO.
    if (put <= 0) return put < 0 ? errno : EIO;
    bytes.remove_prefix(static_cast<size_t>(put));
    at += static_cast<std::uint64_t>(put);
    // `written` is added to, not set. For 10000 bytes written as 4096 and then 5904, `at` moves on
    // by 4096 and `*written` grows by 10000 in all.
    if (written) *written += static_cast<std::uint64_t>(put);
  }
  return 0;
}

}  // namespace kadrion
