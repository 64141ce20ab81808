// Feeds arbitrary bytes to the options file as PhotoOptions.ini, reads keys of every type, writes
// one key and checks that it reads back while every other key reads as before.
//
// Input: byte 0 picks the key, byte 1 the kind of value (and the section), bytes 2..5 the
// integer, byte 6 how many bytes of the file also serve as the text; the file is the rest.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "common/cp1251.h"
#include "options/option_keys.h"
#include "options/options_file.h"

namespace {

using kadrion::OptionsFile;

// A folder of our own for the whole run, removed when the fuzzer exits.
class Folder {
 public:
  Folder() {
    char name[] = "/tmp/kadrion-ini-fuzz-XXXXXX";
    if (!::mkdtemp(name)) std::abort();
    path_ = name;
  }
  ~Folder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

constexpr std::string_view kKeys[] = {"CountWidth", "countwidth", "FontName", "ShowNum", "Color",
                                      "A",          "Oblogka",    "x",        "Key"};
constexpr std::string_view kSections[] = {"Settings", "SETTINGS", "Other"};

void Check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "ini_fuzzer: %s\n", what);
    std::abort();
  }
}

std::string ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

size_t CodePoints(std::string_view utf8) {
  size_t count = 0;
  for (char c : utf8) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Folder folder;
  const std::filesystem::path path = folder.path() / "PhotoOptions.ini";
  if (size < 7) return 0;
  const std::string_view key = kKeys[data[0] % std::size(kKeys)];
  const int kind = data[1] % 3;
  const std::string_view section = kSections[(data[1] / 3) % std::size(kSections)];
  const auto integer =
      static_cast<int32_t>(static_cast<uint32_t>(data[2]) | static_cast<uint32_t>(data[3]) << 8 |
                           static_cast<uint32_t>(data[4]) << 16 | static_cast<uint32_t>(data[5]) << 24);
  const std::string bytes(reinterpret_cast<const char*>(data) + 7, size - 7);
  const std::string text = kadrion::Cp1251ToUtf8(std::string_view(bytes).substr(0, data[6]));
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }

  OptionsFile file(path);
  std::string before[std::size(kSections)][std::size(kKeys)];
  for (size_t s = 0; s < std::size(kSections); ++s) {
    for (size_t k = 0; k < std::size(kKeys); ++k) {
      before[s][k] = file.ReadText(kSections[s], kKeys[k], "\x01 absent");
      Check(CodePoints(before[s][k]) <= kadrion::kMaxOptionValueLength, "value longer than 2047");
      int32_t as_integer = file.ReadInteger(kSections[s], kKeys[k], 7);
      Check(file.ReadBool(kSections[s], kKeys[k], true) == (file.ReadInteger(kSections[s], kKeys[k], 1) != 0),
            "boolean is not the integer");
      if (before[s][k] == "\x01 absent") Check(as_integer == 7, "absent key has a value");
    }
  }
  (void)Read(file, kadrion::kColor);
  (void)Read(file, kadrion::kFontStyle);

  try {
    if (kind == 0) {
      file.WriteInteger(section, key, integer);
      Check(file.ReadInteger(section, key, integer ^ 1) == integer, "integer does not read back");
    } else if (kind == 1) {
      file.WriteBool(section, key, integer & 1);
      Check(file.ReadText(section, key, "") == ((integer & 1) ? "1" : "0"), "boolean does not read back");
    } else {
      file.WriteText(section, key, text);
      Check(file.ReadText(section, key, "\x01 absent") == text, "text does not read back");
    }
  } catch (const kadrion::OptionsTextError&) {
    Check(ReadBytes(path) == bytes, "refused text changed the file");
    return 0;
  }

  for (size_t s = 0; s < std::size(kSections); ++s) {
    for (size_t k = 0; k < std::size(kKeys); ++k) {
      if (SameName(kSections[s], section) && SameName(kKeys[k], key)) continue;
      Check(file.ReadText(kSections[s], kKeys[k], "\x01 absent") == before[s][k], "another key changed");
    }
  }
  return 0;
}
