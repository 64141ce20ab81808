#include "web/web_writer.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QString>
#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "common/atomic_replace.h"
#include "common/file_handle.h"
#include "common/small_file.h"
#include "common/system_error_text.h"
#include "picture/picture_decoder.h"
#include "store/store_reader.h"
#include "web/web_jpeg.h"

namespace kadrion {
namespace {

namespace fs = std::filesystem;

constexpr char kManifestHeader[] = "kadrion-web 1";
// A manifest larger than this is no manifest of ours.
constexpr std::uint64_t kMaxManifestBytes = 16 * 1024 * 1024;

std::string Hash(std::string_view a, std::string_view b = {}) {
  QCryptographicHash hash(QCryptographicHash::Sha256);
  hash.addData(QByteArrayView(a.data(), static_cast<qsizetype>(a.size())));
  hash.addData(QByteArrayView("\0", 1));
  hash.addData(QByteArrayView(b.data(), static_cast<qsizetype>(b.size())));
  return hash.result().toHex().left(32).toStdString();
}

// What an earlier build left: the facts of its sources (by the hash of their paths) and the hash
// of what each of its files was made from.
struct Manifest {
  std::map<std::string, SourceFacts> sources;
  std::map<std::string, std::string> files;  // name -> hash
};

// A name an earlier manifest may give: "file" or "album-N/file", nothing that climbs or hides.
bool OurName(std::string_view name) {
  const size_t slash = name.find('/');
  const std::string_view leaf = slash == std::string_view::npos ? name : name.substr(slash + 1);
  if (leaf.empty() || leaf.front() == '.' || leaf.find('/') != std::string_view::npos) return false;
  if (slash == std::string_view::npos) return true;
  const std::string_view folder = name.substr(0, slash);
  if (!folder.starts_with("album-") || folder.size() == 6) return false;
  return std::all_of(folder.begin() + 6, folder.end(),
                     [](char c) { return (c >= '0' && c <= '9') || c == '-'; });
}

std::optional<Manifest> ParseManifest(std::string_view text) {
  if (!text.starts_with(std::string(kManifestHeader) + "\n")) return std::nullopt;
  Manifest manifest;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    const std::string line(text.substr(at, end - at));
    at = end + 1;
    char hash[65] = {};
    char name[256] = {};
    long long bytes = 0;
    long long mtime = 0;
    int width = 0;
    int height = 0;
    int animated = 0;
    if (std::sscanf(line.c_str(), "S %64s %lld %lld %d %d %d", hash, &bytes, &mtime, &width, &height,
                    &animated) == 6 &&
        bytes >= 0 && width >= 0 && height >= 0) {
      manifest.sources[hash] = {static_cast<std::uint64_t>(bytes), mtime, width, height, animated != 0};
    } else if (std::sscanf(line.c_str(), "F %64s %255s", hash, name) == 2 && OurName(name)) {
      manifest.files[name] = hash;
    }
  }
  return manifest;
}

// The web album's files: written whole or not at all, flushed together at the end.
ReplaceOptions WebFileOptions() {
  ReplaceOptions options;
  options.flush_file = false;
  options.mode = 0644;
  return options;
}

PictureKind DecoderOf(const std::string& path, FormatRule rule) {
  const PictureKind kind = KindOf(QString::fromStdString(path), rule);
  return kind == PictureKind::kUnknown ? PictureKind::kJpeg : kind;  // the default cover is a JPEG
}

// The target and its album folders, entered from the target's handle without following links.
class Folders {
 public:
  explicit Folders(FileHandle root) : root_(std::move(root)) {}

  int Root() const { return root_.get(); }
  // The handle of the folder of `name` (made when missing); -1 with `error` when it is a link or no folder.
  int Of(const std::string& name, int& error) {
    const size_t slash = name.find('/');
    if (slash == std::string::npos) return Root();
    const std::string folder = name.substr(0, slash);
    if (auto found = open_.find(folder); found != open_.end()) return found->second.get();
    if (::mkdirat(Root(), folder.c_str(), 0755) != 0 && errno != EEXIST) {
      error = errno;
      return -1;
    }
    OpenedFile opened = OpenFolderNoFollow(Root(), folder);
    if (!opened) {
      error = opened.error == ELOOP ? kNotRegularFile : opened.error;
      return -1;
    }
    return open_.emplace(folder, std::move(opened.file)).first->second.get();
  }
  static std::string Leaf(const std::string& name) { return name.substr(name.find('/') + 1); }

 private:
  FileHandle root_;
  std::map<std::string, FileHandle> open_;
};

bool IsEmptyFolder(int folder) {
  const int copy = ::dup(folder);
  DIR* dir = copy < 0 ? nullptr : ::fdopendir(copy);
  if (dir == nullptr) {
    if (copy >= 0) ::close(copy);
    return false;
  }
  bool empty = true;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") empty = false;
  }
  ::closedir(dir);
  return empty;
}

// One build: the plan's files that are not up to date, made by a few threads.
class Build {
 public:
  Build(Folders& folders, const WebWriteOptions& options, WebReport& report, std::size_t total)
      : folders_(folders), options_(options), report_(report) {
    progress_.files_total = total;
  }

  bool Stopped() const { return stopped_; }

  // Told that `name` is about to be made (or was found up to date); false once stopped.
  bool Step(const std::string& name) {
    const std::lock_guard lock(mutex_);
    progress_.current = name;
    if (!stopped_ && options_.progress && !options_.progress(progress_)) stopped_ = true;
    ++progress_.files_done;
    return !stopped_;
  }

  void Put(const std::string& name, std::string_view bytes) {
    Placed(name, [&](int folder, const std::string& leaf) {
      WriteFileAtomically(folder, leaf, bytes, WebFileOptions());
    });
  }

  // Counts what `place` put at `name` (given the folder and the name in it), or reports why not.
  void Placed(const std::string& name, const std::function<void(int, const std::string&)>& place) {
    int error = 0;
    std::string problem;
    const int folder = folders_.Of(name, error);
    try {
      if (folder >= 0) place(folder, Folders::Leaf(name));
    } catch (const ReplaceError& failed) {
      problem = failed.problem();
    } catch (const fs::filesystem_error& failed) {
      problem = SystemErrorText(failed.code().value());
    }
    if (folder < 0) problem = SystemErrorText(error);
    const std::lock_guard lock(mutex_);
    if (problem.empty()) {
      ++report_.written;
      done_.insert(name);
    } else {
      report_.failed.push_back(name + ": " + problem);
    }
  }

  void Fail(const std::string& name, const std::string& source, const std::string& problem) {
    const std::lock_guard lock(mutex_);
    report_.failed.push_back(name + " (" + source + "): " + problem);
  }

  // Decodes `source` once and writes each of `files` (its pictures, largest first) from it.
  void MakePictures(const std::string& source, std::vector<const WebFile*> files) {
    std::sort(files.begin(), files.end(),
              [](const WebFile* a, const WebFile* b) { return a->width * a->height > b->width * b->height; });
    if (!Step(files.front()->name)) return;
    const QString path = QString::fromStdString(source);
    DecodeResult decoded =
        DecodePicture(path, DecoderOf(source, options_.rule),
                      QSize(files.front()->width, files.front()->height), [this] { return stopped_.load(); });
    {
      const std::lock_guard lock(mutex_);
      ++report_.decoded;
    }
    if (!decoded.ok()) {
      if (!decoded.cancelled()) Fail(files.front()->name, source, "картинку не удалось прочитать");
      return;
    }
    QImage image = std::move(decoded.image);
    for (const WebFile* file : files) {
      if (file != files.front() && !Step(file->name)) return;
      const QSize size(file->width, file->height);
      if (image.size() != size) image = StretchSmooth(image, size);
      const std::string exif = file->keep_exif ? UprightExif(source) : std::string();
      const std::string bytes = EncodeWebJpeg(image, exif);
      if (bytes.empty()) {
        Fail(file->name, source, "не удалось сжать картинку");
        continue;
      }
      Put(file->name, bytes);
    }
  }

  void MakeCopy(const WebFile& file) {
    if (!Step(file.name)) return;
    Placed(file.name, [&](int folder, const std::string& leaf) {
      CopyFileWhole(file.source, folder, leaf, WebFileOptions());
    });
  }

  bool Done(const std::string& name) {
    const std::lock_guard lock(mutex_);
    return done_.contains(name);
  }

 private:
  Folders& folders_;
  const WebWriteOptions& options_;
  WebReport& report_;
  std::mutex mutex_;
  WebProgress progress_;
  std::atomic<bool> stopped_{false};
  std::set<std::string> done_;
};

// The facts of the sources, from the earlier manifest where the file has not changed since.
class FactsReader {
 public:
  FactsReader(const Manifest& earlier, FormatRule rule) : earlier_(earlier), rule_(rule) {}

  std::optional<SourceFacts> operator()(const std::string& path) {
    if (const auto found = known_.find(path); found != known_.end()) return found->second;
    std::optional<SourceFacts> facts = Read(path);
    known_.emplace(path, facts);
    return facts;
  }

  // "S" lines for every source read.
  std::string Lines() const {
    std::string lines;
    for (const auto& [path, facts] : known_) {
      if (!facts) continue;
      lines += "S " + Hash(path) + " " + std::to_string(facts->bytes) + " " +
               std::to_string(facts->mtime_ns) + " " + std::to_string(facts->width) + " " +
               std::to_string(facts->height) + " " + (facts->animated ? "1" : "0") + "\n";
    }
    return lines;
  }

 private:
  std::optional<SourceFacts> Read(const std::string& path) const {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    SourceFacts facts;
    facts.bytes = static_cast<std::uint64_t>(st.st_size);
    facts.mtime_ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    // A file the rule does not take for a picture (a sound, or a PNG with all formats off) has no
    // size, whatever an earlier build under another rule found.
    const QString name = QString::fromStdString(path);
    const PictureKind kind = KindOf(name, rule_);
    if (kind == PictureKind::kUnknown && !IsPictureLike(path)) return facts;
    // An earlier build's facts of the unchanged file, unless they say it could not be read (that may
    // have been under the other rule).
    if (const auto found = earlier_.sources.find(Hash(path));
        found != earlier_.sources.end() && found->second.bytes == facts.bytes &&
        found->second.mtime_ns == facts.mtime_ns && found->second.width > 0)
      return found->second;
    if (const std::optional<QSize> size = ProbePictureSize(name, DecoderOf(path, rule_))) {
      facts.width = size->width();
      facts.height = size->height();
      facts.animated = kind == PictureKind::kGif && IsAnimatedGif(name);
    }
    return facts;
  }

  // Files the store names as pictures without an extension the program knows (the default cover).
  static bool IsPictureLike(const std::string& path) {
    return path.ends_with(".dat") || path.ends_with(".DAT");
  }

  const Manifest& earlier_;
  const FormatRule rule_;
  std::map<std::string, std::optional<SourceFacts>> known_;
};

}  // namespace

std::vector<WebAlbum> ReadWebAlbums(const fs::path& db, const std::vector<std::int32_t>& keys,
                                    const PathMapping& paths) {
  std::vector<WebAlbum> albums;
  for (const AlbumListItem& item : ReadAlbumList(db, paths)) {
    if (!keys.empty() && std::find(keys.begin(), keys.end(), item.AlbumKey) == keys.end()) continue;
    const std::optional<AlbumRecord> record = FindAlbum(db, item.AlbumKey, paths);
    if (!record) continue;
    WebAlbum album;
    album.key = item.AlbumKey;
    album.name = record->AlbumName;
    album.cover = record->CoverFile;
    album.background = record->BackgroundFile;
    album.music = record->MusicFile;
    for (AlbumPicture& picture : ReadAlbumEntries(db, item.AlbumKey, paths).pictures) {
      album.pictures.push_back({picture.PictureNumber, std::move(picture.FileName), std::move(picture.Title),
                                std::move(picture.Date), std::move(picture.Description),
                                std::move(picture.SoundFile)});
    }
    albums.push_back(std::move(album));
  }
  return albums;
}

WebReport WriteWebAlbum(const std::vector<WebAlbum>& albums, const fs::path& target_in,
                        const WebWriteOptions& options) {
  std::string text = target_in.string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  const fs::path target = fs::path(text).lexically_normal();
  if (text.empty() || !target.is_absolute())
    throw WebRefused("«" + target_in.string() + "»: укажите папку для веб-альбома полным путём.");
  if (target == target.root_path())
    throw WebRefused("Веб-альбом в корне файловой системы невозможен: укажите папку.");
  std::error_code made;
  fs::create_directories(target, made);
  // The target itself may be a link the user chose (to a stick, say); below it nothing is followed.
  OpenedFile opened = OpenFolder(AT_FDCWD, target);
  if (!opened)
    throw WebRefused("«" + target.string() + "»: " + SystemErrorText(made ? made.value() : opened.error));
  FileHandle root = std::move(opened.file);

  Manifest earlier;
  if (const SmallFile bytes =
          ReadSmallFile(kWebManifestName, kMaxManifestBytes, {}, Links::kRefuse, root.get())) {
    std::optional<Manifest> parsed = ParseManifest(bytes.bytes);
    if (!parsed)
      throw WebRefused("«" + target.string() + "» уже занята другими файлами: выберите пустую папку.");
    earlier = std::move(*parsed);
  } else if (!IsEmptyFolder(root.get())) {
    throw WebRefused("«" + target.string() + "» не пуста и не содержит веб-альбома: выберите пустую папку.");
  }

  FactsReader facts(earlier, options.rule);
  WebOptions web = options.web;
  web.texture = !options.texture_png.empty();
  const WebPlan plan = PlanWebAlbum(albums, web, [&](const std::string& path) { return facts(path); });

  WebReport report;
  report.left_out = plan.left_out;
  Folders folders(std::move(root));
  Build build(folders, options, report, plan.files.size());

  // What each file is made from, and which files are up to date already.
  std::map<std::string, std::string> hashes;
  std::map<std::string, std::vector<const WebFile*>> pictures;  // by source
  std::vector<const WebFile*> copies;
  std::vector<const WebFile*> texts;
  for (const WebFile& file : plan.files) {
    const std::string hash = Hash(
        file.stamp, file.kind == WebFileKind::kTexture ? std::string_view(options.texture_png) : file.text);
    hashes[file.name] = hash;
    int error = 0;
    const int folder = folders.Of(file.name, error);
    struct stat st;
    const auto old = earlier.files.find(file.name);
    if (old != earlier.files.end() && old->second == hash && folder >= 0 &&
        ::fstatat(folder, Folders::Leaf(file.name).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(st.st_mode)) {
      ++report.reused;
      build.Step(file.name);
      continue;
    }
    if (file.kind == WebFileKind::kPicture)
      pictures[file.source].push_back(&file);
    else if (file.kind == WebFileKind::kCopy)
      copies.push_back(&file);
    else
      texts.push_back(&file);
  }

  // Pictures and copies on a few threads, each taking the next source.
  std::vector<std::function<void()>> work;
  for (const auto& entry : pictures)  // source -> its pictures
    work.emplace_back([&build, &entry] { build.MakePictures(entry.first, entry.second); });
  for (const WebFile* file : copies) work.emplace_back([&build, file] { build.MakeCopy(*file); });
  std::atomic<size_t> next{0};
  const auto worker = [&] {
    for (size_t i = next++; i < work.size() && !build.Stopped(); i = next++) work[i]();
  };
  const int threads = std::clamp(
      options.threads > 0 ? options.threads : static_cast<int>(std::thread::hardware_concurrency()), 1, 8);
  {
    std::vector<std::jthread> pool;
    for (int i = 1; i < threads && static_cast<size_t>(i) < work.size(); ++i) pool.emplace_back(worker);
    worker();
  }
  for (const WebFile* file : texts) {
    if (build.Stopped() || !build.Step(file->name)) break;
    build.Put(file->name, file->kind == WebFileKind::kTexture ? std::string_view(options.texture_png)
                                                              : std::string_view(file->text));
  }

  // The files of the earlier build that this one has no more.
  std::set<std::string> folders_left;
  for (const auto& [name, hash] : earlier.files) {
    if (hashes.contains(name)) continue;
    const size_t slash = name.find('/');
    OpenedFile album;
    if (slash != std::string::npos) {
      album = OpenFolderNoFollow(folders.Root(), name.substr(0, slash));
      if (!album) continue;
      folders_left.insert(name.substr(0, slash));
    }
    const int folder = album ? album.file.get() : folders.Root();
    struct stat st;
    const std::string leaf = Folders::Leaf(name);
    if (::fstatat(folder, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
        ::unlinkat(folder, leaf.c_str(), 0) == 0)
      ++report.removed;
  }
  for (const std::string& folder : folders_left) {
    if (!hashes.contains(folder + "/index.html")) ::unlinkat(folders.Root(), folder.c_str(), AT_REMOVEDIR);
  }

  // The manifest names only what is in place: a file that failed is made again next time.
  std::string manifest = std::string(kManifestHeader) + "\n" + facts.Lines();
  for (const auto& [name, hash] : hashes) {
    const auto old = earlier.files.find(name);
    const bool in_place = build.Done(name) || (old != earlier.files.end() && old->second == hash);
    if (in_place) manifest += "F " + hash + " " + name + "\n";
  }
  report.cancelled = build.Stopped();
  if (::syncfs(folders.Root()) != 0) report.failed.push_back(target.string() + ": " + SystemErrorText(errno));
  try {
    WriteFileAtomically(folders.Root(), kWebManifestName, manifest);
  } catch (const ReplaceError& failed) {
    report.failed.push_back(std::string(kWebManifestName) + ": " + failed.problem());
  }
  return report;
}

}  // namespace kadrion
