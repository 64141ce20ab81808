#pragma once

#include <cstdint>
#include <string>

namespace kadrion {

// The size line of a cell's hint: "Размер: " and kilobytes (truncated) with " Кб" from
// 1024 bytes on, otherwise the byte count with " байт".
std::string SizeLine(uint32_t bytes);

// A cell's three-line hint, lines separated by a single carriage return: the file's name, its
// size and the picture's dimensions as loaded.
std::string CellHint(const std::string& name, uint32_t bytes, int width, int height);

}  // namespace kadrion
