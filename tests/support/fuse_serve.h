#pragma once

// What the test disks' FUSE helpers share: mounting, serving until the steering ends, unmounting.
// Include after defining FUSE_USE_VERSION and <fuse.h>.

#include <cstdio>
#include <functional>
#include <string>
#include <thread>

namespace kadrion {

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
