// kadrion_powercutfs MOUNTPOINT: a disk held in memory that can lose power. It keeps two states of
// every file and folder: the live one, which every read sees, and the durable one, which is what a
// power cut leaves:
//  - a file's bytes and size become durable at fsync or fdatasync of that file;
//  - a folder's entries (creates, removals, renames) are kept in one log in the order they were
//    made; fsync of a folder makes durable the changes of that folder (a rename changes both of its
//    folders) and the earlier changes they build on, and nothing else;
//  - syncfs and close flush nothing: the kernel does not tell a FUSE disk of them, so a program
//    that relies on them meets what a disk that lost them would show.
//
// It is steered through its standard input, one command a line; each is answered "ok" (or as
// said) once it holds:
//   sync        everything becomes durable
//   snapshot    the current state (made durable) is kept as the base
//   reset       the base becomes the state again, live and durable; the cut is disarmed
//   arm N       counts the changing operations (write, truncate, create, mkdir, symlink, unlink,
//               rmdir, rename, fsync, fsyncdir) from now; the Nth is not carried out: the process that
//               asked for it is killed at once and every later operation fails with EIO (0: count only)
//   count       prints "ops K": the changing operations counted since "arm"
//   files       prints every file as "SIZE:HASH PATH" (FNV-1a of its bytes), then "end"
//   cut SEED    the power goes: the state becomes the durable state plus a choice, made from SEED, of
//               what was pending: each pending 512-byte sector of a file, a size anywhere between the
//               durable and the live one, and a prefix of the pending folder changes. SEED 0 keeps
//               nothing pending, SEED 1 keeps everything; SEED 2 and 3 tear every write (every
//               other sector kept, the size as written) and keep no folder change (2) or all (3);
//               others choose at random. The disk works again afterwards, disarmed.
//   quit        unmounts and ends
// It prints "ready" once mounted. When its standard input ends it unmounts and ends too.

#define FUSE_USE_VERSION FUSE_MAKE_VERSION(3, 12)

#include <fcntl.h>
#include <fuse.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/fuse_serve.h"

namespace {

constexpr std::size_t kSector = 512;

using Ino = std::uint64_t;
constexpr Ino kRootIno = 1;

struct Node {
  mode_t mode = 0;
  std::string live;     // the bytes (or a link's target)
  std::string durable;  // the bytes a power cut keeps for sure
  timespec mtime{};
};

// One change of a folder's entries.
struct Change {
  enum Kind { kLink, kUnlink, kRename } kind;
  Ino dir;
  std::string name;
  Ino node = 0;  // kLink: what the name leads to
  Ino to_dir = 0;
  std::string to_name;
};

using Folders = std::map<Ino, std::map<std::string, Ino>>;

struct State {
  std::map<Ino, Node> nodes;
  Folders folders;          // live
  Folders durable_folders;  // the log's committed part applied
  std::vector<Change> log;  // not yet durable, in order
  Ino next = 2;
};

struct Disk {
  std::string mount_point;
  std::mutex mutex;
  State state;
  State base;
  bool armed = false;
  long long cut_at = 0;
  long long counted = 0;
  bool dead = false;
};

Disk* TheDisk() { return static_cast<Disk*>(fuse_get_context()->private_data); }

timespec Now() {
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  return now;
}

void Apply(Folders& folders, const Change& change) {
  switch (change.kind) {
    case Change::kLink:
      folders[change.dir][change.name] = change.node;
      break;
    case Change::kUnlink:
      folders[change.dir].erase(change.name);
      break;
    case Change::kRename: {
      auto& from = folders[change.dir];
      const auto found = from.find(change.name);
      if (found == from.end()) break;
      const Ino node = found->second;
      from.erase(found);
      folders[change.to_dir][change.to_name] = node;
      break;
    }
  }
}

// The node a path leads to in the live state; none when a part is missing.
std::optional<Ino> Find(const State& state, const std::string& path) {
  Ino at = kRootIno;
  std::size_t start = 1;
  while (start < path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const auto folder = state.folders.find(at);
    if (folder == state.folders.end()) return std::nullopt;
    const auto entry = folder->second.find(path.substr(start, end - start));
    if (entry == folder->second.end()) return std::nullopt;
    at = entry->second;
    start = end + 1;
  }
  return at;
}

// The folder and the last name of a path.
std::optional<std::pair<Ino, std::string>> Parent(const State& state, const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const auto dir = Find(state, slash == 0 ? "/" : path.substr(0, slash));
  if (!dir || !state.folders.contains(*dir)) return std::nullopt;
  return std::make_pair(*dir, path.substr(slash + 1));
}

// Every operation starts here: false (with EIO) once the power is gone. A changing operation is
// counted, and the one the cut is armed at kills its caller.
bool Enter(Disk& disk, bool changes, int& error, const char* what) {
  if (disk.dead) {
    error = -EIO;
    return false;
  }
  if (!changes || !disk.armed) return true;
  ++disk.counted;
  if (std::getenv("POWER_CUT_DEBUG") != nullptr) std::fprintf(stderr, "op %lld: %s\n", disk.counted, what);
  if (disk.cut_at > 0 && disk.counted >= disk.cut_at) {
    disk.dead = true;
    ::kill(fuse_get_context()->pid, SIGKILL);
    error = -EIO;
    return false;
  }
  return true;
}

#define ENTER(changes)                                \
  Disk& disk = *TheDisk();                            \
  const std::lock_guard<std::mutex> lock(disk.mutex); \
  [[maybe_unused]] State& state = disk.state;         \
  if (int entered = 0; !Enter(disk, changes, entered, __func__)) return entered

void* Init(fuse_conn_info*, fuse_config* config) {
  // The state changes under the kernel at a cut: nothing of it is cached.
  config->entry_timeout = 0;
  config->attr_timeout = 0;
  config->negative_timeout = 0;
  config->use_ino = 1;
  config->direct_io = 1;
  // A file removed or renamed over while open goes at once (its node lives on for the open handle),
  // not through a hidden name of the library's.
  config->hard_remove = 1;
  return fuse_get_context()->private_data;
}

void Fill(Ino ino, const Node& node, struct stat* st) {
  *st = {};
  st->st_ino = ino;
  st->st_mode = node.mode;
  st->st_nlink = S_ISDIR(node.mode) ? 2 : 1;
  st->st_uid = ::getuid();
  st->st_gid = ::getgid();
  st->st_size = static_cast<off_t>(node.live.size());
  st->st_blksize = 4096;
  st->st_blocks = static_cast<blkcnt_t>((node.live.size() + 511) / 512);
  st->st_mtim = st->st_ctim = st->st_atim = node.mtime;
}

int GetAttr(const char* path, struct stat* st, fuse_file_info* fi) {
  ENTER(false);
  const std::optional<Ino> ino = fi != nullptr ? std::optional(fi->fh) : Find(state, path);
  if (!ino || !state.nodes.contains(*ino)) return -ENOENT;
  Fill(*ino, state.nodes[*ino], st);
  return 0;
}

int ReadLink(const char* path, char* buffer, size_t size) {
  ENTER(false);
  const auto ino = Find(state, path);
  if (!ino) return -ENOENT;
  const Node& node = state.nodes[*ino];
  if (!S_ISLNK(node.mode)) return -EINVAL;
  const std::size_t n = std::min(size - 1, node.live.size());
  std::memcpy(buffer, node.live.data(), n);
  buffer[n] = '\0';
  return 0;
}

int ReadDir(const char* path, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info*,
            fuse_readdir_flags) {
  ENTER(false);
  const auto ino = Find(state, path);
  if (!ino || !state.folders.contains(*ino)) return -ENOTDIR;
  fill(buffer, ".", nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
  fill(buffer, "..", nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
  for (const auto& [name, node] : state.folders[*ino]) {
    struct stat st;
    Fill(node, state.nodes[node], &st);
    if (fill(buffer, name.c_str(), &st, 0, static_cast<fuse_fill_dir_flags>(0)) != 0) break;
  }
  return 0;
}

int Open(const char* path, fuse_file_info* fi) {
  ENTER(false);
  const auto ino = Find(state, path);
  if (!ino) return -ENOENT;
  fi->fh = *ino;
  fi->direct_io = 1;
  return 0;
}

// A new node named `path`; its entry goes into the live folder and the log.
int Make(Disk& disk, const char* path, mode_t mode, Ino& made) {
  State& state = disk.state;
  const auto parent = Parent(state, path);
  if (!parent) return -ENOENT;
  if (state.folders[parent->first].contains(parent->second)) return -EEXIST;
  made = state.next++;
  state.nodes[made] = Node{mode, {}, {}, Now()};
  if (S_ISDIR(mode)) {
    state.folders[made];
    state.durable_folders[made];
  }
  const Change change{Change::kLink, parent->first, parent->second, made, 0, {}};
  Apply(state.folders, change);
  state.log.push_back(change);
  return 0;
}

int Create(const char* path, mode_t mode, fuse_file_info* fi) {
  ENTER(true);
  Ino made = 0;
  if (const int error = Make(disk, path, S_IFREG | (mode & 07777), made)) return error;
  fi->fh = made;
  fi->direct_io = 1;
  return 0;
}

int MakeDir(const char* path, mode_t mode) {
  ENTER(true);
  Ino made = 0;
  return Make(disk, path, S_IFDIR | (mode & 07777), made);
}

int SymLink(const char* target, const char* path) {
  ENTER(true);
  Ino made = 0;
  if (const int error = Make(disk, path, S_IFLNK | 0777, made)) return error;
  state.nodes[made].live = state.nodes[made].durable = target;
  return 0;
}

int Read(const char*, char* buffer, size_t size, off_t offset, fuse_file_info* fi) {
  ENTER(false);
  const std::string& bytes = state.nodes[fi->fh].live;
  if (static_cast<std::size_t>(offset) >= bytes.size()) return 0;
  const std::size_t n = std::min(size, bytes.size() - static_cast<std::size_t>(offset));
  std::memcpy(buffer, bytes.data() + offset, n);
  return static_cast<int>(n);
}

int Write(const char*, const char* buffer, size_t size, off_t offset, fuse_file_info* fi) {
  ENTER(true);
  Node& node = state.nodes[fi->fh];
  const auto end = static_cast<std::size_t>(offset) + size;
  if (node.live.size() < end) node.live.resize(end, '\0');
  std::memcpy(node.live.data() + offset, buffer, size);
  node.mtime = Now();
  return static_cast<int>(size);
}

int Truncate(const char* path, off_t size, fuse_file_info* fi) {
  ENTER(true);
  const auto ino = fi != nullptr ? std::optional(fi->fh) : Find(state, path);
  if (!ino) return -ENOENT;
  state.nodes[*ino].live.resize(static_cast<std::size_t>(size), '\0');
  state.nodes[*ino].mtime = Now();
  return 0;
}

int Fsync(const char* path, int, fuse_file_info* fi) {
  ENTER(true);
  const auto ino = fi != nullptr ? std::optional(fi->fh) : Find(state, path);
  if (!ino) return -ENOENT;
  Node& node = state.nodes[*ino];
  node.durable = node.live;
  return 0;
}

// The changes of `dir` become durable, with every earlier change they build on (one of the other
// folder of a rename, say); the changes of other folders stay pending.
int FsyncDir(const char* path, int, fuse_file_info*) {
  ENTER(true);
  const auto dir = Find(state, path);
  if (!dir) return -ENOENT;
  std::set<Ino> folders{*dir};
  std::vector<bool> commit(state.log.size(), false);
  for (std::size_t i = state.log.size(); i-- > 0;) {
    const Change& change = state.log[i];
    if (!folders.contains(change.dir) && !(change.kind == Change::kRename && folders.contains(change.to_dir)))
      continue;
    commit[i] = true;
    folders.insert(change.dir);
    if (change.kind == Change::kRename) folders.insert(change.to_dir);
  }
  std::vector<Change> pending;
  for (std::size_t i = 0; i < state.log.size(); ++i) {
    if (commit[i]) {
      Apply(state.durable_folders, state.log[i]);
    } else {
      pending.push_back(state.log[i]);
    }
  }
  state.log = std::move(pending);
  return 0;
}

int Remove(const char* path, bool folder) {
  ENTER(true);
  const auto parent = Parent(state, path);
  if (!parent) return -ENOENT;
  const auto& entries = state.folders[parent->first];
  const auto found = entries.find(parent->second);
  if (found == entries.end()) return -ENOENT;
  const bool is_folder = S_ISDIR(state.nodes[found->second].mode);
  if (folder != is_folder) return folder ? -ENOTDIR : -EISDIR;
  if (folder && !state.folders[found->second].empty()) return -ENOTEMPTY;
  const Change change{Change::kUnlink, parent->first, parent->second, 0, 0, {}};
  Apply(state.folders, change);
  state.log.push_back(change);
  return 0;
}

int Unlink(const char* path) { return Remove(path, false); }
int RemoveDir(const char* path) { return Remove(path, true); }

int Rename(const char* from, const char* to, unsigned int flags) {
  ENTER(true);
  if ((flags & ~RENAME_NOREPLACE) != 0) return -EINVAL;
  const auto source = Parent(state, from);
  const auto target = Parent(state, to);
  if (!source || !target) return -ENOENT;
  const auto& entries = state.folders[source->first];
  const auto found = entries.find(source->second);
  if (found == entries.end()) return -ENOENT;
  const auto& into = state.folders[target->first];
  if (const auto there = into.find(target->second); there != into.end()) {
    if ((flags & RENAME_NOREPLACE) != 0) return -EEXIST;
    if (S_ISDIR(state.nodes[there->second].mode) != S_ISDIR(state.nodes[found->second].mode)) return -EISDIR;
    if (S_ISDIR(state.nodes[there->second].mode) && !state.folders[there->second].empty()) return -ENOTEMPTY;
  }
  const Change change{Change::kRename, source->first, source->second, 0, target->first, target->second};
  Apply(state.folders, change);
  state.log.push_back(change);
  return 0;
}

int Chmod(const char* path, mode_t mode, fuse_file_info* fi) {
  ENTER(false);
  const auto ino = fi != nullptr ? std::optional(fi->fh) : Find(state, path);
  if (!ino) return -ENOENT;
  Node& node = state.nodes[*ino];
  node.mode = (node.mode & S_IFMT) | (mode & 07777);
  return 0;
}

int Chown(const char*, uid_t, gid_t, fuse_file_info*) { return 0; }

int SetTimes(const char* path, const timespec times[2], fuse_file_info* fi) {
  ENTER(false);
  const auto ino = fi != nullptr ? std::optional(fi->fh) : Find(state, path);
  if (!ino) return -ENOENT;
  state.nodes[*ino].mtime = times == nullptr || times[1].tv_nsec == UTIME_NOW ? Now() : times[1];
  return 0;
}

int StatFs(const char*, struct statvfs* st) {
  *st = {};
  st->f_bsize = st->f_frsize = 4096;
  st->f_blocks = st->f_bfree = st->f_bavail = 1 << 20;
  st->f_files = st->f_ffree = 1 << 20;
  st->f_namemax = 255;
  return 0;
}

int Access(const char* path, int) {
  ENTER(false);
  return Find(state, path) ? 0 : -ENOENT;
}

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
  ops.fsync = Fsync;
  ops.fsyncdir = FsyncDir;
  ops.truncate = Truncate;
  ops.mkdir = MakeDir;
  ops.symlink = SymLink;
  ops.unlink = Unlink;
  ops.rmdir = RemoveDir;
  ops.chmod = Chmod;
  ops.chown = Chown;
  ops.rename = Rename;
  ops.utimens = SetTimes;
  ops.statfs = StatFs;
  ops.access = Access;
  return ops;
}

void MakeDurable(State& state) {
  for (auto& [ino, node] : state.nodes) node.durable = node.live;
  state.durable_folders = state.folders;
  state.log.clear();
}

// The state a power cut leaves: see the comment at the top.
void CutPower(State& state, unsigned seed) {
  std::mt19937 random(seed);
  const bool torn = seed == 2 || seed == 3;  // every other sector kept, the size as written
  std::size_t sector = 0;
  const auto keep = [&]() {
    if (torn) return (sector++ % 2 == 0) == (seed == 2);
    return seed == 1 || (seed > 3 && (random() & 1) != 0);
  };
  for (auto& [ino, node] : state.nodes) {
    if (node.durable == node.live) continue;
    const std::size_t low = std::min(node.durable.size(), node.live.size());
    const std::size_t high = std::max(node.durable.size(), node.live.size());
    std::size_t size = node.durable.size();
    if (seed == 1 || torn) {
      size = node.live.size();
    } else if (seed > 3) {
      size = low + random() % (high - low + 1);
    }
    std::string bytes = node.durable;
    bytes.resize(size, '\0');
    for (std::size_t at = 0; at < std::min(size, node.live.size()); at += kSector) {
      const std::size_t n = std::min({kSector, size - at, node.live.size() - at});
      if (bytes.compare(at, n, node.live, at, n) != 0 && keep()) bytes.replace(at, n, node.live, at, n);
    }
    node.live = node.durable = bytes;
  }
  std::size_t kept = 0;
  if (seed == 1 || seed == 3) {
    kept = state.log.size();
  } else if (seed > 3) {
    kept = random() % (state.log.size() + 1);
  }
  for (std::size_t i = 0; i < kept; ++i) Apply(state.durable_folders, state.log[i]);
  state.log.clear();
  state.folders = state.durable_folders;
}

// Every file of the live state, one line each: "SIZE:HASH PATH" (PATH without the leading '/').
void ListFiles(const State& state, Ino folder, const std::string& prefix, std::string& out) {
  const auto entries = state.folders.find(folder);
  if (entries == state.folders.end()) return;
  for (const auto& [name, ino] : entries->second) {
    const Node& node = state.nodes.at(ino);
    if (S_ISDIR(node.mode)) {
      ListFiles(state, ino, prefix + name + "/", out);
    } else if (S_ISREG(node.mode)) {
      std::uint64_t hash = 14695981039346656037ull;
      for (const char c : node.live) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
      char head[48];
      std::snprintf(head, sizeof head, "%zu:%016llx ", node.live.size(),
                    static_cast<unsigned long long>(hash));
      out += head + prefix + name + "\n";
    }
  }
}

void Say(const std::string& text) {
  std::printf("%s\n", text.c_str());
  std::fflush(stdout);
}

void Steer(Disk& disk, fuse* fs) {
  std::string line;
  while (std::getline(std::cin, line) && line != "quit") {
    const std::lock_guard<std::mutex> lock(disk.mutex);
    if (line == "sync") {
      MakeDurable(disk.state);
    } else if (line == "snapshot") {
      MakeDurable(disk.state);
      disk.base = disk.state;
    } else if (line == "reset") {
      disk.state = disk.base;
      disk.armed = disk.dead = false;
    } else if (line.rfind("arm ", 0) == 0) {
      disk.armed = true;
      disk.dead = false;
      disk.counted = 0;
      disk.cut_at = std::stoll(line.substr(4));
    } else if (line == "files") {
      std::string out;
      ListFiles(disk.state, kRootIno, "", out);
      std::fputs(out.c_str(), stdout);
      Say("end");
      continue;
    } else if (line == "count") {
      Say("ops " + std::to_string(disk.counted));
      continue;
    } else if (line.rfind("cut ", 0) == 0) {
      CutPower(disk.state, static_cast<unsigned>(std::stoul(line.substr(4))));
      disk.armed = disk.dead = false;
    }
    Say("ok");
  }
  {
    const std::lock_guard<std::mutex> lock(disk.mutex);
    disk.armed = disk.dead = false;
  }
  fuse_exit(fs);
  umount2(disk.mount_point.c_str(), MNT_DETACH);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s MOUNTPOINT\n", argv[0]);
    return 2;
  }
  Disk disk;
  disk.mount_point = argv[1];
  disk.state.nodes[kRootIno] = Node{S_IFDIR | 0755, {}, {}, Now()};
  disk.state.folders[kRootIno];
  disk.state.durable_folders[kRootIno];
  disk.base = disk.state;
  return kadrion::ServeFuse(
      "kadrion_powercutfs", disk.mount_point, Operations(), &disk, [&disk](fuse* fs) { Steer(disk, fs); }, 8);
}
