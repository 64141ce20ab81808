// kadrion_slowfs SOURCE MOUNTPOINT [CACHE_SECONDS]: shows the folder SOURCE at MOUNTPOINT through FUSE,
// as a slow or unreachable disk would. Every file-system operation first waits `delay` milliseconds, and
// while the disk hangs it waits until it is released. Operations are served at once on threads of their
// own, each delayed on its own, as a network file system serves many requests in flight.
// The kernel keeps what a lookup or a stat answered for CACHE_SECONDS (3 by default), as a network
// client does (NFS keeps a file's attributes at least 3 s, SMB 1 s): a path looked at again within that
// time costs no round trip. 0 asks the disk for every path component of every path operation.
// As on a network client, the names of one folder are looked up together and up to 64 reads are in
// flight at once (the kernel's default is one lookup a folder at a time and 12 reads).
//
// It is steered through its standard input, one command a line:
//   delay MS   every later operation waits MS milliseconds
//   hang       every operation from now on waits until "release" (a network disk that went away)
//   release    the waiting operations go on; later ones are not held
//   watch TID  counts from now on the operations thread TID of the process using the disk asks for
//   stats      prints "ops N bytes M watched W lookup L getattr G open O read R release C held H":
//              the operations, the bytes read and the operations of the watched thread so far, then
//              the operations by kind (a lookup is a look at a path, a getattr one at an open file),
//              then how many operations the hang holds now
//   quit       unmounts and ends
// It prints "ok" once a delay, hang or release holds, and "ready" once mounted. When its standard input ends
// (the test ended, however it ended), it lets every waiting operation go, unmounts and ends, so that no mount
// outlives the test.

#define FUSE_USE_VERSION FUSE_MAKE_VERSION(3, 12)

#include <dirent.h>
#include <fcntl.h>
#include <fuse.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

#include "support/fuse_serve.h"

namespace {

struct Disk {
  std::string source;
  std::string mount_point;
  double cache_seconds = 3;  // what the kernel keeps of lookups and attributes
  std::mutex mutex;
  std::condition_variable released;
  int delay_ms = 0;
  bool hung = false;
  std::atomic<long long> operations{0};
  std::atomic<long long> bytes_read{0};
  std::atomic<pid_t> watched{0};  // the kernel names the thread that asked, not only its process
  std::atomic<long long> watched_operations{0};
  std::atomic<long long> lookups{0};
  std::atomic<long long> getattrs{0};
  std::atomic<long long> opens{0};
  std::atomic<long long> reads{0};
  std::atomic<long long> releases{0};
  int held = 0;  // operations waiting for a release, under `mutex`
};

Disk* TheDisk() { return static_cast<Disk*>(fuse_get_context()->private_data); }

// What every operation goes through first: the delay, then the hang.
std::string Enter(const char* path) {
  Disk* disk = TheDisk();
  disk->operations.fetch_add(1);
  const pid_t watched = disk->watched.load();
  if (watched != 0 && fuse_get_context()->pid == watched) disk->watched_operations.fetch_add(1);
  int delay = 0;
  {
    std::unique_lock<std::mutex> lock(disk->mutex);
    ++disk->held;
    disk->released.wait(lock, [disk] { return !disk->hung; });
    --disk->held;
    delay = disk->delay_ms;
  }
  if (delay > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
  return disk->source + path;
}

int Result(int value) { return value < 0 ? -errno : value; }

void* Init(fuse_conn_info* connection, fuse_config* config) {
  // Reads in flight at once (readahead is sent in the background), as many as a network client has.
  connection->max_background = 64;
  connection->congestion_threshold = 48;
  // Names that are not there are asked again every time: a file laid out later is seen at once.
  const double seconds = TheDisk()->cache_seconds;
  config->entry_timeout = seconds;
  config->attr_timeout = seconds;
  config->negative_timeout = 0;
  config->use_ino = 1;
  return fuse_get_context()->private_data;
}

int GetAttr(const char* path, struct stat* st, fuse_file_info* fi) {
  (fi != nullptr ? TheDisk()->getattrs : TheDisk()->lookups).fetch_add(1);
  if (fi != nullptr) {
    Enter(path);
    return Result(fstat(static_cast<int>(fi->fh), st));
  }
  return Result(lstat(Enter(path).c_str(), st));
}

int ReadLink(const char* path, char* buffer, size_t size) {
  const ssize_t length = readlink(Enter(path).c_str(), buffer, size - 1);
  if (length < 0) return -errno;
  buffer[length] = '\0';
  return 0;
}

int ReadDir(const char* path, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info*,
            fuse_readdir_flags) {
  DIR* dir = opendir(Enter(path).c_str());
  if (dir == nullptr) return -errno;
  while (const dirent* entry = readdir(dir)) {
    struct stat st {};
    st.st_ino = entry->d_ino;
    st.st_mode = static_cast<mode_t>(DTTOIF(entry->d_type));
    if (fill(buffer, entry->d_name, &st, 0, static_cast<fuse_fill_dir_flags>(0)) != 0) break;
  }
  closedir(dir);
  return 0;
}

int Open(const char* path, fuse_file_info* fi) {
  TheDisk()->opens.fetch_add(1);
  const int fd = open(Enter(path).c_str(), fi->flags);
  if (fd < 0) return -errno;
  fi->fh = static_cast<uint64_t>(fd);
  return 0;
}

int Create(const char* path, mode_t mode, fuse_file_info* fi) {
  const int fd = open(Enter(path).c_str(), fi->flags, mode);
  if (fd < 0) return -errno;
  fi->fh = static_cast<uint64_t>(fd);
  return 0;
}

int Read(const char* path, char* buffer, size_t size, off_t offset, fuse_file_info* fi) {
  TheDisk()->reads.fetch_add(1);
  Enter(path);
  const ssize_t read = pread(static_cast<int>(fi->fh), buffer, size, offset);
  if (read < 0) return -errno;
  TheDisk()->bytes_read.fetch_add(read);
  return static_cast<int>(read);
}

int Write(const char* path, const char* buffer, size_t size, off_t offset, fuse_file_info* fi) {
  Enter(path);
  const ssize_t written = pwrite(static_cast<int>(fi->fh), buffer, size, offset);
  return written < 0 ? -errno : static_cast<int>(written);
}

int Release(const char*, fuse_file_info* fi) {
  // Closing is not held: the kernel sends it after the file's user has gone already.
  TheDisk()->releases.fetch_add(1);
  close(static_cast<int>(fi->fh));
  return 0;
}

int Fsync(const char* path, int, fuse_file_info* fi) {
  Enter(path);
  return Result(fsync(static_cast<int>(fi->fh)));
}

int Truncate(const char* path, off_t size, fuse_file_info* fi) {
  if (fi != nullptr) {
    Enter(path);
    return Result(ftruncate(static_cast<int>(fi->fh), size));
  }
  return Result(truncate(Enter(path).c_str(), size));
}

int MakeDir(const char* path, mode_t mode) { return Result(mkdir(Enter(path).c_str(), mode)); }
int Unlink(const char* path) { return Result(unlink(Enter(path).c_str())); }
int RemoveDir(const char* path) { return Result(rmdir(Enter(path).c_str())); }
int Chmod(const char* path, mode_t mode, fuse_file_info*) { return Result(chmod(Enter(path).c_str(), mode)); }

int Rename(const char* from, const char* to, unsigned int flags) {
  if (flags != 0) return -EINVAL;
  const std::string source = Enter(from);
  return Result(rename(source.c_str(), (TheDisk()->source + to).c_str()));
}

int SetTimes(const char* path, const timespec times[2], fuse_file_info*) {
  return Result(utimensat(AT_FDCWD, Enter(path).c_str(), times, AT_SYMLINK_NOFOLLOW));
}

int StatFs(const char* path, struct statvfs* st) { return Result(statvfs(Enter(path).c_str(), st)); }

fuse_operations Operations() {
  fuse_operations ops{};
  ops.init = Init;
  ops.getattr = GetAttr;
  ops.readlink = ReadLink;
  ops.readdir = ReadDir;
  ops.open = Open;
  ops.create = Create;
  ops.read = Read;
  ops.write = Write;
  ops.release = Release;
  ops.fsync = Fsync;
  ops.truncate = Truncate;
  ops.mkdir = MakeDir;
  ops.unlink = Unlink;
  ops.rmdir = RemoveDir;
  ops.chmod = Chmod;
  ops.rename = Rename;
  ops.utimens = SetTimes;
  ops.statfs = StatFs;
  return ops;
}

void SetHung(Disk& disk, bool hung) {
  {
    const std::lock_guard<std::mutex> lock(disk.mutex);
    disk.hung = hung;
  }
  disk.released.notify_all();
}

// Reads the commands until "quit" or the end of the input, then lets go of everything and unmounts;
// the kernel then ends the session loop.
void Acknowledge() {
  std::printf("ok\n");
  std::fflush(stdout);
}

void Steer(Disk& disk, fuse* fs) {
  std::string line;
  while (std::getline(std::cin, line) && line != "quit") {
    // A change is acknowledged once it holds, so that the test knows every later operation meets it.
    if (line == "hang") {
      SetHung(disk, true);
      Acknowledge();
    } else if (line == "release") {
      SetHung(disk, false);
      Acknowledge();
    } else if (line.rfind("delay ", 0) == 0) {
      {
        const std::lock_guard<std::mutex> lock(disk.mutex);
        disk.delay_ms = std::stoi(line.substr(6));
      }
      Acknowledge();
    } else if (line.rfind("watch ", 0) == 0) {
      disk.watched_operations = 0;
      disk.watched = static_cast<pid_t>(std::stol(line.substr(6)));
      Acknowledge();
    } else if (line == "stats") {
      int held = 0;
      {
        const std::lock_guard<std::mutex> lock(disk.mutex);
        held = disk.held;
      }
      std::printf(
          "ops %lld bytes %lld watched %lld lookup %lld getattr %lld open %lld read %lld release %lld held "
          "%d\n",
          disk.operations.load(), disk.bytes_read.load(), disk.watched_operations.load(), disk.lookups.load(),
          disk.getattrs.load(), disk.opens.load(), disk.reads.load(), disk.releases.load(), held);
      std::fflush(stdout);
    }
  }
  {
    const std::lock_guard<std::mutex> lock(disk.mutex);
    disk.delay_ms = 0;
  }
  SetHung(disk, false);
  fuse_exit(fs);
  // A lazy unmount: files still open on the mount keep it until they are closed, and the loop
  // ends when the kernel drops the connection.
  umount2(disk.mount_point.c_str(), MNT_DETACH);
}

}  // namespace

int main(int argc, char** argv) {
  const int cache_seconds = argc == 4 ? std::atoi(argv[3]) : 3;
  if ((argc != 3 && argc != 4) || cache_seconds < 0 || cache_seconds > 3600) {
    std::fprintf(stderr, "usage: %s SOURCE MOUNTPOINT [CACHE_SECONDS]\n", argv[0]);
    return 2;
  }
  Disk disk;
  disk.source = argv[1];
  disk.mount_point = argv[2];
  disk.cache_seconds = cache_seconds;
  // Enough threads that operations held by a hang do not keep the others from being answered.
  return kadrion::ServeFuse(
      "kadrion_slowfs", disk.mount_point, Operations(), &disk, [&disk](fuse* fs) { Steer(disk, fs); }, 64);
}
