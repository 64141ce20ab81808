#include "store/text255.h"

#include <algorithm>

#include "common/cp1251.h"

namespace kadrion {

void WriteText255(std::string_view bytes, char* field) {
  const auto n = static_cast<std::ptrdiff_t>(std::min(bytes.size(), kText255Size));
  std::copy_n(bytes.begin(), n, field);
  std::fill(field + n, field + kText255Size, '\0');
}

void WriteText255(std::string_view bytes, Text255& field) { WriteText255(bytes, field.data()); }

std::string ReadText255(const Text255& field) {
  const auto end = std::find(field.begin(), field.end(), '\0');
  return std::string(field.begin(), end);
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
