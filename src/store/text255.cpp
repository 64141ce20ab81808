#include "store/text255.h"

#include <algorithm>

#include "store/cp1251.h"

namespace kadrion {

void WriteText255(std::string_view bytes, Text255& field) {
  const auto n = static_cast<std::ptrdiff_t>(std::min(bytes.size(), field.size()));
  std::copy_n(bytes.begin(), n, field.begin());
  std::fill(field.begin() + n, field.end(), '\0');
}

std::string ReadText255(const Text255& field) {
  const auto end = std::find(field.begin(), field.end(), '\0');
  return std::string(field.begin(), end);
}

std::string ExtensionOf(std::string_view path) {
  // Three characters, not bytes: a UTF-8 character ends where no continuation byte follows.
  size_t start = path.size();
  for (int chars = 0; chars < 3 && start > 0; ++chars) {
    do {
      --start;
    } while (start > 0 && (static_cast<unsigned char>(path[start]) & 0xC0) == 0x80);
  }
  return std::string(path.substr(start));
}

bool IsExtension(std::string_view path, std::string_view extension) {
  const std::string ext = ExtensionOf(path);
  if (ext.size() != extension.size()) return false;
  return std::equal(ext.begin(), ext.end(), extension.begin(), [](char a, char b) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    return lower(a) == lower(b);
  });
}

std::string NameOf(std::string_view path) {
  const size_t cut = path.find_last_of("/\\");
  return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

std::string EncodeStoredText(std::string_view utf8) {
  std::optional<std::string> bytes = Utf8ToCp1251(utf8);
  const std::string text(utf8);
  if (!bytes) {
    throw TextError(text, "Текст «" + text + "» нельзя сохранить: знаков «" +
                              UnrepresentableCharacters(utf8) + "» нет в кодировке Windows-1251");
  }
  if (bytes->size() > kText255Size) {
    throw TextError(text, "Текст «" + text + "» нельзя сохранить: в нём " + std::to_string(bytes->size()) +
                              " знаков, а поместится не больше 255");
  }
  return *bytes;
}

}  // namespace kadrion
