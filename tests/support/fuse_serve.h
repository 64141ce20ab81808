#pragma once

// What the test disks' FUSE helpers share: mounting, serving until the steering ends, unmounting.
// Include after defining FUSE_USE_VERSION and <fuse.h>.

#include <fuse_lowlevel.h>
#include <linux/fuse.h>
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>

namespace kadrion {

// libfuse 3.14 leaves FUSE_PARALLEL_DIROPS out of its answer to the kernel's INIT even when the file
// system wants it, and the kernel then looks up the names of one folder one at a time: 40 opens of new
// names took 40 delays. This channel passes every request and answer through unchanged but for that
// answer, where it grants the parallel lookups a network file system's client has.
class ParallelLookups {
 public:
  static fuse_custom_io Channel() {
    fuse_custom_io io{};
    io.read = Read;
    io.writev = Write;
    return io;
  }

 private:
  static std::atomic<std::uint64_t>& InitRequest() {
    static std::atomic<std::uint64_t> unique{0};
    return unique;
  }
  static ssize_t Read(int fd, void* buffer, size_t size, void*) {
    const ssize_t got = read(fd, buffer, size);
    if (got >= static_cast<ssize_t>(sizeof(fuse_in_header))) {
      const auto* in = static_cast<const fuse_in_header*>(buffer);
      if (in->opcode == FUSE_INIT) InitRequest() = in->unique;
    }
    return got;
  }
  static ssize_t Write(int fd, iovec* iov, int count, void*) {
    if (count >= 2 && iov[0].iov_len == sizeof(fuse_out_header) &&
        iov[1].iov_len >= offsetof(fuse_init_out, flags) + sizeof(std::uint32_t)) {
      const auto* out = static_cast<const fuse_out_header*>(iov[0].iov_base);
      if (out->error == 0 && InitRequest() != 0 && out->unique == InitRequest()) {
        InitRequest() = 0;
        static_cast<fuse_init_out*>(iov[1].iov_base)->flags |= FUSE_PARALLEL_DIROPS;
      }
    }
    return writev(fd, iov, count);
  }
};

// Mounts `ops` (answering with `data` as their private data) at `mount_point` as the file system
// `name`, prints "ready", runs `steer` on a thread of its own (it ends the session with fuse_exit)
// and serves with up to `threads` threads until then. 0, or 1 when it could not mount.
inline int ServeFuse(const std::string& name, const std::string& mount_point, const fuse_operations& ops,
                     void* data, const std::function<void(fuse*)>& steer, int threads) {
  std::string program = name;
  std::string option = "-o";
  std::string options = "default_permissions,fsname=" + name;
  char* fuse_argv[] = {program.data(), option.data(), options.data()};
  fuse_args args = FUSE_ARGS_INIT(3, fuse_argv);
  fuse* fs = fuse_new(&args, &ops, sizeof ops, data);
  fuse_opt_free_args(&args);
  if (fs == nullptr) return 1;
  if (fuse_mount(fs, mount_point.c_str()) != 0) {
    fuse_destroy(fs);
    return 1;
  }
  const fuse_custom_io channel = ParallelLookups::Channel();
  if (fuse_session_custom_io(fuse_get_session(fs), &channel, fuse_session_fd(fuse_get_session(fs))) != 0) {
    fuse_unmount(fs);
    fuse_destroy(fs);
    return 1;
  }
  std::printf("ready\n");
  std::fflush(stdout);
  std::thread steering(steer, fs);
  fuse_loop_config* config = fuse_loop_cfg_create();
  fuse_loop_cfg_set_max_threads(config, static_cast<unsigned>(threads));
  fuse_loop_cfg_set_idle_threads(config, static_cast<unsigned>(threads));
  fuse_loop_mt(fs, config);
  fuse_loop_cfg_destroy(config);
  steering.join();
  fuse_unmount(fs);
  fuse_destroy(fs);
  return 0;
}

}  // namespace kadrion
