#include "options/options_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <vector>

#include "common/atomic_replace.h"
#include "common/cp1251.h"
#include "common/file_handle.h"
#include "common/small_file.h"
#include "common/system_error_text.h"
#include "common/text_fold.h"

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

// Section and key names (Windows-1251) compare without regard to letter case.
bool NamesEqual(std::string_view a, std::string_view b) {
  const std::array<unsigned char, 256>& fold = Cp1251CaseTable();
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&fold](char x, char y) {
           return fold[static_cast<unsigned char>(x)] == fold[static_cast<unsigned char>(y)];
         });
}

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

// Calls visit(line) for every line in order until it returns false; read(buffer, size) gives
// the next bytes as ::read() does. A line break is "\n", optionally preceded by "\r". False
// when the file could not be read to the end.
template <typename Read, typename Visit>
bool ScanLines(Read read, Visit visit) {
  std::vector<char> buffer(kReadChunk);
  Line line;
  uint64_t raw_length = 0;  // bytes of the current line before its '\n'
  char last = 0;
  for (;;) {
    ssize_t got = read(buffer.data(), buffer.size());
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
template <typename Read>
bool Locate(Read read, std::string_view section, std::string_view key, Location& location) {
  int sections_seen = 0;
  bool in_section = false;
  return ScanLines(read, [&](const Line& line) {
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
    throw std::invalid_argument("not a valid options " + std::string(what) + " name: " + std::string(utf8));
  return *bytes;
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

OptionsWriteError::OptionsWriteError(const std::filesystem::path& path, const std::string& problem)
    : std::runtime_error(path.string() + ": не удаётся записать: " + problem), path_(path) {}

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
  const OpenedFile opened = OpenRegularForReading(path_);
  if (!opened) return std::nullopt;
  const int fd = opened.file.get();
  Location location;
  // A read error keeps what was found.
  Locate([fd](char* buffer, size_t size) { return ::read(fd, buffer, size); }, *section_bytes, *key_bytes,
         location);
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
  Edit(*this).WriteText(section, key, utf8).Commit();
}

void OptionsFile::WriteInteger(std::string_view section, std::string_view key, int32_t value) {
  Edit(*this).WriteInteger(section, key, value).Commit();
}

void OptionsFile::WriteBool(std::string_view section, std::string_view key, bool value) {
  Edit(*this).WriteBool(section, key, value).Commit();
}

std::optional<std::string> OptionTextProblem(std::string_view utf8) {
  const std::string shown = "Текст «" + Shown(utf8) + "» нельзя сохранить в файле настроек: ";
  std::optional<std::string> bytes = Utf8ToCp1251(utf8);
  if (!bytes) return shown + "знаков «" + UnrepresentableCharacters(utf8) + "» нет в кодировке Windows-1251";
  if (bytes->find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
    return shown + "в нём есть перевод строки или нулевой знак";
  }
  if (bytes->size() > kMaxOptionValueLength) {
    return shown + "в нём " + std::to_string(bytes->size()) + " знаков, а поместится не больше " +
           std::to_string(kMaxOptionValueLength);
  }
  return std::nullopt;
}

OptionsFile::Edit& OptionsFile::Edit::WriteText(std::string_view section, std::string_view key,
                                                std::string_view utf8) {
  if (std::optional<std::string> problem = OptionTextProblem(utf8))
    throw OptionsTextError(std::string(utf8), *problem);
  const std::optional<std::string> bytes = Utf8ToCp1251(utf8);
  // Readers drop spaces around a value and one pair of enclosing quotes; quoting such a text
  // makes it read back as it was.
  std::string_view stored = *bytes;
  bool quote = (!stored.empty() && Trim(stored).size() != stored.size()) ||
               (stored.size() >= 2 && stored.front() == '"' && stored.back() == '"');
  return WriteRaw(section, key, quote ? "\"" + *bytes + "\"" : *bytes);
}

OptionsFile::Edit& OptionsFile::Edit::WriteInteger(std::string_view section, std::string_view key,
                                                   int32_t value) {
  return WriteRaw(section, key, std::to_string(value));
}

OptionsFile::Edit& OptionsFile::Edit::WriteBool(std::string_view section, std::string_view key, bool value) {
  return WriteRaw(section, key, value ? "1" : "0");
}

OptionsFile::Edit& OptionsFile::Edit::WriteRaw(std::string_view section, std::string_view key,
                                               std::string value) {
  std::string section_bytes = EncodeWrittenName("section", section);
  std::string key_bytes = EncodeWrittenName("key", key);
  changes_.push_back({std::move(section_bytes), std::move(key_bytes), std::move(value)});
  return *this;
}

namespace {

// The whole file as it stands; empty when there is none.
std::string ReadWhole(const std::filesystem::path& path) {
  SmallFile file = ReadOptionsFileBytes(path);
  // An existing file that cannot be read whole must not be replaced by what we would make of it.
  if (!file) {
    if (file.error == ENOENT) return {};
    throw OptionsWriteError(path, file.problem);
  }
  return std::move(file.bytes);
}

// Sets the key's value in `content`, as one write of a profile file would.
void Apply(std::string& content, std::string_view section, std::string_view key, std::string_view value) {
  size_t read_at = 0;
  Location location;
  Locate(
      [&](char* buffer, size_t size) {
        const size_t n = std::min(size, content.size() - read_at);
        std::memcpy(buffer, content.data() + read_at, n);
        read_at += n;
        return static_cast<ssize_t>(n);
      },
      section, key, location);
  const std::string_view eol = location.crlf ? "\r\n" : "\n";

  // The file becomes: original[0, cut_begin) + insertion + original[cut_end, end).
  uint64_t cut_begin = location.size, cut_end = location.size;
  std::string insertion;
  if (location.found_key) {
    cut_begin = location.value_begin;
    cut_end = location.value_end;
    insertion = value;
  } else {
    if (location.found_section) {
      cut_begin = cut_end = location.insert_at;
      if (location.insert_needs_break) insertion += eol;
    } else {
      if (!location.ends_with_break) insertion += eol;
      insertion.append("[").append(section).append("]").append(eol);
    }
    insertion.append(key).append("=").append(value).append(eol);
  }
  content.replace(static_cast<size_t>(cut_begin), static_cast<size_t>(cut_end - cut_begin), insertion);
}

}  // namespace

std::string OptionsFile::Edit::AppliedTo(std::string content) const {
  for (const Change& change : changes_) Apply(content, change.section, change.key, change.value);
  return content;
}

void OptionsFile::Edit::Commit() {
  if (changes_.empty()) return;
  const std::filesystem::path& path = path_;
  // Read through a symbolic link, as AtomicReplace writes through it.
  const std::string content = AppliedTo(ReadWhole(path));
  try {
    AtomicReplace copy(path, path.filename().string() + "$");
    copy.Write(content);
    copy.Replace();
  } catch (const ReplaceError& error) {
    throw OptionsWriteError(path, error.problem());
  } catch (const std::invalid_argument&) {
    throw OptionsWriteError(path, "у файла нет имени");
  }
  changes_.clear();
}

}  // namespace kadrion
