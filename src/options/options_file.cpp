#include "options/options_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <random>
#include <vector>

#include "store/cp1251.h"

namespace kadrion {
namespace {

// Only this much of a line is looked at, so a hostile file cannot make one line cost more.
constexpr size_t kMaxScannedLine = 64 * 1024;
constexpr size_t kReadChunk = 64 * 1024;
constexpr std::string_view kSpaces = " \t\r\v\f";

std::string_view Trim(std::string_view text) {
  size_t first = text.find_first_not_of(kSpaces);
  if (first == std::string_view::npos) return {};
  size_t last = text.find_last_not_of(kSpaces);
  return text.substr(first, last - first + 1);
}

std::string_view TrimLeft(std::string_view text) {
  size_t first = text.find_first_not_of(kSpaces);
  return first == std::string_view::npos ? std::string_view() : text.substr(first);
}

// Letter case folding for Windows-1251: Latin, the Russian alphabet and Ё.
unsigned char FoldCase(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return static_cast<unsigned char>(c + 32);
  if (c >= 0xC0 && c <= 0xDF) return static_cast<unsigned char>(c + 32);
  if (c == 0xA8) return 0xB8;
  return c;
}

bool NamesEqual(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return FoldCase(static_cast<unsigned char>(x)) == FoldCase(static_cast<unsigned char>(y));
         });
}

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd = -1) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Closes now and reports whether the close succeeded (it may report a delayed write error).
  bool Close() {
    int fd = fd_;
    fd_ = -1;
    return fd < 0 || ::close(fd) == 0;
  }

 private:
  int fd_;
};

// Opens an existing file for reading. O_NONBLOCK keeps a FIFO planted at the path from
// blocking us; it changes nothing for a regular file.
FileDescriptor OpenForReading(const std::filesystem::path& path) {
  return FileDescriptor(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
}

bool IsRegularFile(int fd, struct stat& info) { return ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode); }

// One line of the file: where it lies and the first kMaxScannedLine bytes of its text
// (without the line break).
struct Line {
  uint64_t begin = 0;
  uint64_t content_end = 0;  // before "\r\n" or "\n"
  uint64_t end = 0;          // after the line break
  bool has_break = false;
  bool crlf = false;
  bool truncated = false;  // the text is longer than `prefix`
  std::string prefix;
};

// Calls visit(line) for every line in order until it returns false. A line break is "\n",
// optionally preceded by "\r". False when the file could not be read to the end.
template <typename Visit>
bool ScanLines(int fd, Visit visit) {
  std::vector<char> buffer(kReadChunk);
  Line line;
  uint64_t raw_length = 0;  // bytes of the current line before its '\n'
  char last = 0;
  for (;;) {
    ssize_t got = ::read(fd, buffer.data(), buffer.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (got == 0) break;
    const size_t size = static_cast<size_t>(got);
    size_t i = 0;
    while (i < size) {
      const void* found = std::memchr(buffer.data() + i, '\n', size - i);
      const size_t stop = found ? static_cast<size_t>(static_cast<const char*>(found) - buffer.data()) : size;
      const size_t n = stop - i;
      if (line.prefix.size() < kMaxScannedLine) {
        line.prefix.append(buffer.data() + i, std::min(n, kMaxScannedLine - line.prefix.size()));
      }
      if (n > 0) last = buffer[stop - 1];
      raw_length += n;
      if (!found) break;
      line.has_break = true;
      line.crlf = raw_length > 0 && last == '\r';
      const uint64_t content_length = raw_length - (line.crlf ? 1 : 0);
      if (line.prefix.size() > content_length) line.prefix.resize(content_length);
      line.truncated = content_length > line.prefix.size();
      line.content_end = line.begin + content_length;
      line.end = line.begin + raw_length + 1;
      if (!visit(static_cast<const Line&>(line))) return true;
      line.begin = line.end;
      line.prefix.clear();
      raw_length = 0;
      last = 0;
      i = stop + 1;
    }
  }
  if (raw_length > 0) {
    line.has_break = false;
    line.crlf = false;
    line.truncated = raw_length > line.prefix.size();
    line.content_end = line.end = line.begin + raw_length;
    visit(static_cast<const Line&>(line));
  }
  return true;
}

enum class LineKind { kOther, kBlank, kSection, kKey };

struct ParsedLine {
  LineKind kind = LineKind::kOther;
  std::string_view name;   // section or key name
  size_t value_begin = 0;  // key lines: offset just after '=' in the text
};

ParsedLine ParseLine(std::string_view text) {
  ParsedLine parsed;
  std::string_view trimmed = Trim(text);
  if (trimmed.empty()) {
    parsed.kind = LineKind::kBlank;
  } else if (trimmed.front() == '[') {
    size_t close = trimmed.find(']');
    if (close != std::string_view::npos) {
      parsed.kind = LineKind::kSection;
      parsed.name = Trim(trimmed.substr(1, close - 1));
    }
  } else if (trimmed.front() != ';') {
    size_t equals = text.find('=');
    if (equals != std::string_view::npos) {
      parsed.name = Trim(text.substr(0, equals));
      if (!parsed.name.empty()) {
        parsed.kind = LineKind::kKey;
        parsed.value_begin = equals + 1;
      }
    }
  }
  return parsed;
}

// The value of a key line as a reader gets it.
std::string ValueOf(const Line& line, size_t value_begin) {
  std::string_view value = std::string_view(line.prefix).substr(value_begin);
  if (line.truncated) {
    value = TrimLeft(value);  // its real end is beyond what was scanned
  } else {
    value = Trim(value);
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
      value = value.substr(1, value.size() - 2);
  }
  return std::string(value.substr(0, kMaxOptionValueLength));
}

// Where a key is, or where it would go.
struct Location {
  bool found_key = false;
  std::string value;
  uint64_t value_begin = 0;  // the stored value occupies [value_begin, value_end)
  uint64_t value_end = 0;
  bool found_section = false;
  uint64_t insert_at = 0;           // just after the last non-blank line of the first matching section
  bool insert_needs_break = false;  // that line is the last of the file and has no line break
  bool crlf = true;                 // the file's line ending; CRLF until a line says otherwise
  bool ending_known = false;
  uint64_t size = 0;
  bool ends_with_break = true;
};

// Scans the file for the key. False when the file could not be read to the end.
bool Locate(int fd, std::string_view section, std::string_view key, Location& location) {
  int sections_seen = 0;
  bool in_section = false;
  return ScanLines(fd, [&](const Line& line) {
    if (line.has_break && !location.ending_known) {
      location.crlf = line.crlf;
      location.ending_known = true;
    }
    location.size = line.end;
    location.ends_with_break = line.has_break;
    ParsedLine parsed = ParseLine(line.prefix);
    if (parsed.kind == LineKind::kSection) {
      in_section = NamesEqual(parsed.name, section);
      if (in_section) ++sections_seen;
    }
    if (in_section && parsed.kind == LineKind::kKey && NamesEqual(parsed.name, key)) {
      location.found_key = true;
      location.value = ValueOf(line, parsed.value_begin);
      location.value_begin = line.begin + parsed.value_begin;
      location.value_end = line.content_end;
      return false;
    }
    if (in_section && sections_seen == 1 && parsed.kind != LineKind::kBlank) {
      location.found_section = true;
      location.insert_at = line.end;
      location.insert_needs_break = !line.has_break;
    }
    return true;
  });
}

// Names are matched in Windows-1251; nothing when the name has no Windows-1251 form.
std::optional<std::string> EncodeName(std::string_view utf8) { return Utf8ToCp1251(utf8); }

std::string EncodeWrittenName(std::string_view what, std::string_view utf8) {
  std::optional<std::string> bytes = EncodeName(utf8);
  bool plain = bytes && !bytes->empty() && Trim(*bytes) == *bytes && bytes->front() != ';' &&
               bytes->find_first_of(std::string_view("=[]\r\n\0", 7)) == std::string::npos;
  if (!plain)
    throw std::invalid_argument("Not a valid options " + std::string(what) + " name: " + std::string(utf8));
  return *bytes;
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t done = ::write(fd, bytes.data(), bytes.size());
    if (done < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(done));
  }
  return true;
}

// Copies the source's bytes from `from` up to `to` (to the end of the file when `to` is
// nothing). False on any read or write error, or when the file ends before `to`.
bool CopyRange(int source, uint64_t from, std::optional<uint64_t> to, int target) {
  std::vector<char> buffer(kReadChunk);
  uint64_t offset = from;
  while (!to || offset < *to) {
    size_t want = buffer.size();
    if (to) want = static_cast<size_t>(std::min<uint64_t>(want, *to - offset));
    ssize_t got = ::pread(source, buffer.data(), want, static_cast<off_t>(offset));
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (got == 0) return !to;
    if (!WriteAll(target, std::string_view(buffer.data(), static_cast<size_t>(got)))) return false;
    offset += static_cast<uint64_t>(got);
  }
  return true;
}

// A new file beside `target`, created with the usual permissions (0666 less the umask).
FileDescriptor CreateTemporary(const std::filesystem::path& target, std::filesystem::path& temporary) {
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    // Appended piece by piece: g++ 12 at -O3 warns falsely about `"." + string`.
    std::string name(1, '.');
    name.append(target.filename().string());
    name.append(".tmp-");
    name.append(std::to_string(::getpid()));
    name.push_back('-');
    name.append(std::to_string(random()));
    temporary = target.parent_path() / name;
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return FileDescriptor(fd);
  }
  return FileDescriptor();
}

void SyncFolder(const std::filesystem::path& folder) {
  FileDescriptor fd(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.valid()) ::fsync(fd.get());  // best effort: the rename itself is already done
}

// The text as a message shows it: control characters spelled out, so that a zero byte does not
// end the message and a line break does not split it.
std::string Shown(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string shown;
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    if (c == '\n') {
      shown += "\\n";
    } else if (c == '\r') {
      shown += "\\r";
    } else if (byte < 0x20 || byte == 0x7F) {
      shown.append("\\x").append(1, kHex[byte >> 4]).append(1, kHex[byte & 0xF]);
    } else {
      shown += c;
    }
  }
  return shown;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<int32_t> ParseHex(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  uint64_t value = 0;
  for (char c : digits) {
    int digit = HexDigit(c);
    if (digit < 0) return std::nullopt;
    value = value * 16 + static_cast<uint64_t>(digit);
    if (value > 0xFFFFFFFFu) return std::nullopt;
  }
  return static_cast<int32_t>(static_cast<uint32_t>(value));
}

}  // namespace

OptionsWriteError::OptionsWriteError(const std::filesystem::path& path)
    : std::runtime_error("Unable to write to " + path.string()), path_(path) {}

std::optional<int32_t> ParseOptionInteger(std::string_view text) {
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
    return ParseHex(text.substr(2));
  if (!text.empty() && text[0] == '$') return ParseHex(text.substr(1));
  if (!text.empty() && text[0] == '+') {
    text.remove_prefix(1);
    if (text.empty() || text[0] < '0' || text[0] > '9') return std::nullopt;
  }
  int32_t value = 0;
  const char* end = text.data() + text.size();
  auto [stop, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc() || stop != end) return std::nullopt;
  return value;
}

std::optional<std::string> OptionsFile::ReadRaw(std::string_view section, std::string_view key) const {
  std::optional<std::string> section_bytes = EncodeName(section);
  std::optional<std::string> key_bytes = EncodeName(key);
  if (!section_bytes || !key_bytes) return std::nullopt;
  FileDescriptor fd = OpenForReading(path_);
  struct stat info;
  if (!fd.valid() || !IsRegularFile(fd.get(), info)) return std::nullopt;
  Location location;
  Locate(fd.get(), *section_bytes, *key_bytes, location);  // a read error keeps what was found
  if (!location.found_key) return std::nullopt;
  return std::move(location.value);
}

std::string OptionsFile::ReadText(std::string_view section, std::string_view key,
                                  std::string_view default_value) const {
  std::optional<std::string> value = ReadRaw(section, key);
  return value ? Cp1251ToUtf8(*value) : std::string(default_value);
}

int32_t OptionsFile::ReadInteger(std::string_view section, std::string_view key,
                                 int32_t default_value) const {
  std::optional<std::string> value = ReadRaw(section, key);
  if (!value) return default_value;
  return ParseOptionInteger(*value).value_or(default_value);
}

bool OptionsFile::ReadBool(std::string_view section, std::string_view key, bool default_value) const {
  return ReadInteger(section, key, default_value ? 1 : 0) != 0;
}

void OptionsFile::WriteText(std::string_view section, std::string_view key, std::string_view utf8) {
  const std::string text(utf8);
  const std::string shown = Shown(utf8);
  std::optional<std::string> bytes = Utf8ToCp1251(utf8);
  if (!bytes) {
    throw OptionsTextError(text, "The text \"" + shown + "\" holds characters that cannot be stored: " +
                                     UnrepresentableCharacters(utf8));
  }
  if (bytes->find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
    throw OptionsTextError(text, "The text \"" + shown + "\" holds a line break or a zero character, " +
                                     "which the options file cannot store");
  }
  if (bytes->size() > kMaxOptionValueLength) {
    throw OptionsTextError(text, "The text \"" + shown + "\" is " + std::to_string(bytes->size()) +
                                     " characters long; at most " + std::to_string(kMaxOptionValueLength) +
                                     " can be stored");
  }
  // Readers drop spaces around a value and one pair of enclosing quotes; quoting such a text
  // makes it read back as it was.
  std::string_view stored = *bytes;
  bool quote = (!stored.empty() && Trim(stored).size() != stored.size()) ||
               (stored.size() >= 2 && stored.front() == '"' && stored.back() == '"');
  WriteRaw(section, key, quote ? "\"" + *bytes + "\"" : *bytes);
}

void OptionsFile::WriteInteger(std::string_view section, std::string_view key, int32_t value) {
  WriteRaw(section, key, std::to_string(value));
}

void OptionsFile::WriteBool(std::string_view section, std::string_view key, bool value) {
  WriteRaw(section, key, value ? "1" : "0");
}

void OptionsFile::WriteRaw(std::string_view section, std::string_view key, std::string_view bytes) {
  const std::string section_bytes = EncodeWrittenName("section", section);
  const std::string key_bytes = EncodeWrittenName("key", key);

  // Write through a symbolic link rather than replacing the link with a file.
  std::error_code error;
  std::filesystem::path target = std::filesystem::canonical(path_, error);
  if (error) target = path_;

  Location location;
  FileDescriptor source = OpenForReading(target);
  if (source.valid()) {
    struct stat info;
    // An existing file that cannot be read whole must not be replaced by what we would make of it.
    if (!IsRegularFile(source.get(), info) || !Locate(source.get(), section_bytes, key_bytes, location)) {
      throw OptionsWriteError(path_);
    }
  } else if (errno != ENOENT) {
    throw OptionsWriteError(path_);
  }
  const std::string_view eol = location.crlf ? "\r\n" : "\n";

  // The file becomes: original[0, cut_begin) + insertion + original[cut_end, end).
  uint64_t cut_begin = location.size, cut_end = location.size;
  std::string insertion;
  if (location.found_key) {
    cut_begin = location.value_begin;
    cut_end = location.value_end;
    insertion = bytes;
  } else {
    if (location.found_section) {
      cut_begin = cut_end = location.insert_at;
      if (location.insert_needs_break) insertion += eol;
    } else {
      if (!location.ends_with_break) insertion += eol;
      insertion.append("[").append(section_bytes).append("]").append(eol);
    }
    insertion.append(key_bytes).append("=").append(bytes).append(eol);
  }

  std::filesystem::path temporary;
  FileDescriptor out = CreateTemporary(target, temporary);
  if (!out.valid()) throw OptionsWriteError(path_);
  struct stat info;
  if (source.valid() && ::fstat(source.get(), &info) == 0) ::fchmod(out.get(), info.st_mode & 07777);
  bool written = (!source.valid() || CopyRange(source.get(), 0, cut_begin, out.get())) &&
                 WriteAll(out.get(), insertion) &&
                 (!source.valid() || CopyRange(source.get(), cut_end, std::nullopt, out.get())) &&
                 ::fsync(out.get()) == 0;
  written = out.Close() && written;
  if (!written || ::rename(temporary.c_str(), target.c_str()) != 0) {
    ::unlink(temporary.c_str());
    throw OptionsWriteError(path_);
  }
  SyncFolder(target.parent_path());
}

}  // namespace kadrion
