#include "common/cp1251.h"

#include <iconv.h>

#include <cerrno>
#include <cstdint>

namespace kadrion {
namespace {

// Converts with glibc's iconv. Stops at the first character it cannot convert and reports
// how far it got, so that callers can either refuse the text or substitute the character.
class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Converter() {
    if (cd_ != reinterpret_cast<iconv_t>(-1)) iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  // Converts as much of `in` as possible, appending to `out`; returns the number of input
  // bytes consumed (all of them on success).
  size_t Convert(std::string_view in, std::string& out) {
    char* in_ptr = const_cast<char*>(in.data());
    size_t in_left = in.size();
    char buffer[1024];
    while (in_left > 0) {
      char* out_ptr = buffer;
      size_t out_left = sizeof(buffer);
      size_t rc = iconv(cd_, &in_ptr, &in_left, &out_ptr, &out_left);
      out.append(buffer, static_cast<size_t>(out_ptr - buffer));
      if (rc == static_cast<size_t>(-1) && errno != E2BIG) break;
    }
    return in.size() - in_left;
  }

 private:
  iconv_t cd_;
};

// Length in bytes of the UTF-8 sequence that starts with `lead` (1 for a stray byte).
size_t Utf8SequenceLength(unsigned char lead) {
  if (lead < 0xC0) return 1;
  if (lead < 0xE0) return 2;
  if (lead < 0xF0) return 3;
  return 4;
}

bool IsAscii(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> Utf8ToCp1251(std::string_view utf8) {
  if (IsAscii(utf8)) return std::string(utf8);
  Converter converter("CP1251", "UTF-8");
  if (!converter.ok()) return std::nullopt;
  std::string out;
  out.reserve(utf8.size());
  if (converter.Convert(utf8, out) != utf8.size()) return std::nullopt;
  return out;
}

std::string Cp1251ToUtf8(std::string_view bytes) {
  if (IsAscii(bytes)) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size() * 2);
  Converter converter("UTF-8", "CP1251");
  if (!converter.ok()) return std::string(bytes);
  while (!bytes.empty()) {
    size_t done = converter.Convert(bytes, out);
    bytes.remove_prefix(done);
    if (!bytes.empty()) {
      out += "\xEF\xBF\xBD";  // U+FFFD for the undefined byte
      bytes.remove_prefix(1);
    }
  }
  return out;
}

std::string UnrepresentableCharacters(std::string_view utf8) {
  std::string bad;
  size_t i = 0;
  while (i < utf8.size()) {
    size_t len = Utf8SequenceLength(static_cast<unsigned char>(utf8[i]));
    if (i + len > utf8.size()) len = utf8.size() - i;
    std::string_view ch = utf8.substr(i, len);
    if (!Utf8ToCp1251(ch) && bad.find(ch) == std::string::npos) bad.append(ch);
    i += len;
  }
  return bad;
}

}  // namespace kadrion
