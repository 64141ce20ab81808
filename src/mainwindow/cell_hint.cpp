/*
 * Builds the hint text shown for a cell of the sheet.
 */
#include "mainwindow/cell_hint.h"

namespace kadrion {

std::string SizeLine(uint32_t bytes) {
  // 1536 bytes give "Размер: 1 Кб", and 1023 give "Размер: 1023 байт".
  if (bytes >= 1024) return "Размер: " + std::to_string(bytes / 1024) + " Кб";
  return "Размер: " + std::to_string(bytes) + " байт";
}

std::string CellHint(const std::string& name, uint32_t bytes, int width, int height) {
  return "Рисунок: " + name + "\r" + SizeLine(bytes) + "\r" + "Размеры: " + std::to_string(width) + " X " +
         std::to_string(height);
}

}  // namespace kadrion
