#include "mainwindow/window_place.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <utility>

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

}  // namespace

Rect PlaceOnScreen(const Rect& stored, const std::vector<Rect>& screens, const FrameMargins& frame) {
  if (screens.empty()) return stored;
  // The outer edges: the client area with the frame around it.
  const Span x{int64_t{stored.left} - frame.left, Horizontal(stored).end + frame.right};
  const Span y{int64_t{stored.top} - frame.top, Vertical(stored).end + frame.bottom};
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
  // Places one axis: the outer length is shrunk to the screen's, the client keeps what is left.
  const auto place = [](int begin, int length, int before, int after, Span area) {
    const int64_t frame_length = int64_t{before} + after;
    const int64_t outer = std::clamp<int64_t>(int64_t{std::max(length, 0)} + frame_length, 0,
                                              std::max<int64_t>(area.end - area.begin, 0));
    const int64_t outer_begin = std::clamp<int64_t>(int64_t{begin} - before, area.begin, area.end - outer);
    return std::pair<int, int>(static_cast<int>(outer_begin + before),
                               static_cast<int>(std::max<int64_t>(outer - frame_length, 0)));
  };
  const auto [left, width] = place(stored.left, stored.width, frame.left, frame.right, Horizontal(*best));
  const auto [top, height] = place(stored.top, stored.height, frame.top, frame.bottom, Vertical(*best));
  return Rect{left, top, width, height};
}

}  // namespace kadrion
