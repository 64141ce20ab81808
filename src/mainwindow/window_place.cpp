#include "mainwindow/window_place.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace kadrion {
namespace {

// Stored values come from a file a user may have edited: the sums are taken in 64 bits.
struct Span {
  int64_t begin;
  int64_t end;
};

Span Horizontal(const Rect& r) { return {r.left, int64_t{r.left} + std::max(r.width, 0)}; }
Span Vertical(const Rect& r) { return {r.top, int64_t{r.top} + std::max(r.height, 0)}; }

int64_t Overlap(Span a, Span b) {
  return std::max<int64_t>(std::min(a.end, b.end) - std::max(a.begin, b.begin), 0);
}

// The empty space between two spans, 0 when they touch or overlap.
int64_t Gap(Span a, Span b) { return std::max<int64_t>({b.begin - a.end, a.begin - b.end, 0}); }

// Moves a span of `length` starting at `begin` as little as keeps it inside `area`.
int Fit(int begin, int length, Span area) {
  return static_cast<int>(std::clamp<int64_t>(begin, area.begin, area.end - length));
}

}  // namespace

Rect PlaceOnScreen(const Rect& stored, const std::vector<Rect>& screens) {
  if (screens.empty()) return stored;
  const Span x = Horizontal(stored);
  const Span y = Vertical(stored);
  const Rect* best = nullptr;
  int64_t best_overlap = 0;
  int64_t best_gap = std::numeric_limits<int64_t>::max();
  for (const Rect& screen : screens) {
    const int64_t overlap = Overlap(x, Horizontal(screen)) * Overlap(y, Vertical(screen));
    const int64_t dx = Gap(x, Horizontal(screen));
    const int64_t dy = Gap(y, Vertical(screen));
    const int64_t gap = dx * dx + dy * dy;
    if (best == nullptr || overlap > best_overlap || (best_overlap == 0 && overlap == 0 && gap < best_gap)) {
      best = &screen;
      best_overlap = overlap;
      best_gap = gap;
    }
  }
  Rect placed;
  placed.width = std::clamp(stored.width, 0, std::max(best->width, 0));
  placed.height = std::clamp(stored.height, 0, std::max(best->height, 0));
  placed.left = Fit(stored.left, placed.width, Horizontal(*best));
  placed.top = Fit(stored.top, placed.height, Vertical(*best));
  return placed;
}

}  // namespace kadrion
