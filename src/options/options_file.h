#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kadrion {

// A write to the options file failed; the file is as it was before the write.
// The message, in Russian, names the file and the problem: "<path>: не удаётся записать: <problem>".
class OptionsWriteError : public std::runtime_error {
 public:
  OptionsWriteError(const std::filesystem::path& path, const std::string& problem);
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// A text that the options file cannot hold: characters Windows-1251 lacks, a line break or a
// zero byte, or more than kMaxOptionValueLength characters. Nothing was written; the message
// (in Russian) names the text and what is wrong with it.
class OptionsTextError : public std::runtime_error {
 public:
  OptionsTextError(std::string text, const std::string& message)
      : std::runtime_error(message), text_(std::move(text)) {}
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

// The longest value a read gives back, in characters; longer values on disk are cut.
inline constexpr size_t kMaxOptionValueLength = 2047;

// The options file: an INI file in Windows-1251 of "[section]" headers and "key=value" lines.
// Every operation opens the file, acts and closes it; nothing is cached.
//
// Reading: section and key names match without regard to letter case (Latin and Cyrillic);
// the first matching key of any matching section wins. A value loses the spaces around it, and
// one pair of double quotes enclosing it (as profile files do); then it is cut to 2047
// characters. Only the first 64 KiB of a line are looked at. A missing or unreadable file, a
// missing section or key gives the caller's default and reports nothing.
//
// Writing replaces the value of the key the reader would find, in place, keeping the text up to
// its '='; otherwise it adds "key=value" after the last non-blank line of the first matching
// section, or appends the section with the key at the end. All other bytes stay as they were,
// and new lines take the file's line ending (CRLF for a new file). The file is replaced whole
// by AtomicReplace (through a working copy named after it with a '$' appended), so a failure
// never leaves a partial file; a write-protected file is refused, and a symbolic link stays a
// link to the file it names. Several keys go out in one replacement through Edit.
class OptionsFile {
 public:
  explicit OptionsFile(std::filesystem::path path) : path_(std::move(path)) {}

  const std::filesystem::path& path() const { return path_; }

  // UTF-8 in and out. An empty stored value gives the empty text, not the default.
  std::string ReadText(std::string_view section, std::string_view key, std::string_view default_value) const;

  // Signed decimal ("-12", "+7"); hexadecimal when the value is longer than two characters and
  // starts with "0x"/"0X", or starts with "$". Hexadecimal values up to FFFFFFFF wrap into the
  // signed range, so colours with the top bit set read back. Anything else (trailing junk such
  // as "12abc", inner spaces, a decimal out of the 32-bit range, "0x" or "$" alone, an empty
  // value) gives the default.
  int32_t ReadInteger(std::string_view section, std::string_view key, int32_t default_value) const;

  // The integer read with default 1 or 0; true when it is not 0.
  bool ReadBool(std::string_view section, std::string_view key, bool default_value) const;

  // Keys written together, in one replacement of the file: each Write checks its text and
  // names at once (throwing as the single-key writers do, and keeping none of it); Commit
  // writes them all in order, or none of them (OptionsWriteError). Commit may be called again
  // after a failure; once it succeeds the edit is empty.
  class Edit {
   public:
    explicit Edit(const OptionsFile& file) : path_(file.path()) {}
    // An edit of bytes that are not yet a file (AppliedTo only).
    Edit() = default;

    Edit& WriteText(std::string_view section, std::string_view key, std::string_view utf8);
    Edit& WriteInteger(std::string_view section, std::string_view key, int32_t value);
    Edit& WriteBool(std::string_view section, std::string_view key, bool value);
    void Commit();
    // `content` (a whole options file, or empty) as Commit would write it.
    std::string AppliedTo(std::string content) const;

   private:
    struct Change {
      std::string section;  // Windows-1251, as written
      std::string key;
      std::string value;
    };
    Edit& WriteRaw(std::string_view section, std::string_view key, std::string value);

    std::filesystem::path path_;
    std::vector<Change> changes_;
  };

  // One key, as an Edit of one.
  // Throws OptionsTextError when the text cannot be stored (nothing is written) and
  // OptionsWriteError when the file cannot be written. A text with spaces around it, or
  // enclosed in double quotes, is stored inside another pair of quotes so that it reads back
  // whole. Section and key must be plain names (no '=', ']', line break; not blank; not
  // starting with '[' or ';'; no spaces around): std::invalid_argument otherwise.
  void WriteText(std::string_view section, std::string_view key, std::string_view utf8);
  // Signed decimal; colours with the top bit set therefore go out negative.
  void WriteInteger(std::string_view section, std::string_view key, int32_t value);
  // "1" or "0".
  void WriteBool(std::string_view section, std::string_view key, bool value);

 private:
  // The stored bytes (Windows-1251) of the key's value, or nothing when the key is absent.
  std::optional<std::string> ReadRaw(std::string_view section, std::string_view key) const;

  std::filesystem::path path_;
};

// Why the options file cannot hold `utf8` as a text value (the message of OptionsTextError), or
// nothing when it can.
std::optional<std::string> OptionTextProblem(std::string_view utf8);

// The integer a stored value names, by the rule of OptionsFile::ReadInteger; nothing when it
// names none.
std::optional<int32_t> ParseOptionInteger(std::string_view text);

}  // namespace kadrion
