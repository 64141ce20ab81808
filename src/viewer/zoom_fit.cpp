#include "viewer/zoom_fit.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

#include "common/rounding.h"

namespace kadrion {
namespace {

constexpr int kIntMax = std::numeric_limits<int>::max();

// No side is ever shown larger: the frame's size, its centring and a drag's arithmetic then stay
// far inside 32-bit range. Every real picture at every zoom is well below it; only a hostile size
// reaches it.
constexpr int kMaxDisplaySide = kIntMax / 4;

constexpr std::array<int, 4> kWholeFactors = {16, 10, 5, 2};           // choices 0 to 3
constexpr std::array<double, 3> kFractionFactors = {0.75, 0.5, 0.25};  // choices 5 to 7
constexpr std::array<int, 8> kChoicePercents = {1600, 1000, 500, 200, 100, 75, 50, 25};

int ClampSide(std::int64_t side) {
  return static_cast<int>(std::clamp<std::int64_t>(side, 0, kMaxDisplaySide));
}

// Cuts toward zero; out-of-range values saturate and NaN gives 0, so a degenerate window never
// leads to undefined conversions.
int TruncToInt(double x) {
  if (std::isnan(x)) return 0;
  if (x >= static_cast<double>(kIntMax)) return kIntMax;
  if (x <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
  return static_cast<int>(x);
}

int Convert(double x, FitRounding rounding) {
  return rounding == FitRounding::kTrunc ? TruncToInt(x) : RoundHalfEven(x);
}

bool HasPixels(PixelSize picture) { return picture.width >= 1 && picture.height >= 1; }

// A selection outside the list counts as none: the typed text decides.
std::optional<int> ListChoice(const ZoomBox& box) {
  if (box.selection && *box.selection >= 0 && *box.selection < static_cast<int>(kZoomChoiceTexts.size())) {
    return box.selection;
  }
  return std::nullopt;
}

// The best fit shows a picture at twice its size when that fits, and otherwise scales it to the
// band. A still picture keeps two pixels clear of the band's height in the decision and the height
// (but not in the scale of the width); an animation uses the whole band and rounds to nearest.
PixelSize BestFit(ShownKind kind, PixelSize picture, const ViewerArea& area) {
  const int band = area.Band();
  const bool still = kind == ShownKind::kStill;
  const int limit = still ? band - 2 : band;
  const FitRounding rounding = still ? FitRounding::kTrunc : FitRounding::kNearest;
  // A double that fits implies a picture that fits, so the test of the picture itself is implied.
  const std::int64_t doubled_width = std::int64_t{picture.width} * 2;
  const std::int64_t doubled_height = std::int64_t{picture.height} * 2;
  if (area.client_width >= doubled_width && limit >= doubled_height) {
    return {static_cast<int>(doubled_width), static_cast<int>(doubled_height)};
  }
  return FitToBand(picture, area.client_width, limit, band, limit, rounding);
}

PixelSize FillFit(ShownKind kind, PixelSize picture, const ViewerArea& area) {
  const int band = area.Band();
  const FitRounding rounding = kind == ShownKind::kStill ? FitRounding::kTrunc : FitRounding::kNearest;
  return FitToBand(picture, area.client_width, band, band, band, rounding);
}

Placement Place(ShownKind kind, PixelSize picture, const ViewerArea& area, const ZoomBox& box) {
  Placement placed;
  if (!HasPixels(picture)) return placed;
  if (const std::optional<int> choice = ListChoice(box)) {
    placed.display = ChoiceDisplaySize(kind, *choice, picture, area);
    placed.frame = PlaceFrame(placed.display, area, *choice < kZoomBestFit);
    placed.outcome = Placement::Outcome::kPlaced;
    return placed;
  }
  const std::optional<int> typed = LeadingNumber(box.text);
  if (!typed) {
    placed.outcome = Placement::Outcome::kConversionError;
    return placed;
  }
  int percent = *typed;
  if (percent == 0) {
    if (kind == ShownKind::kAnimation) return placed;
    percent = 1;
  }
  percent = std::min(percent, MaxZoomPercent(picture));
  // With the percentage capped the products are exact 32-bit values, as the rule forms them.
  const std::int64_t width_product = std::int64_t{percent} * picture.width;
  const std::int64_t height_product = std::int64_t{percent} * picture.height;
  placed.display = {ClampSide(RoundHalfEven(static_cast<double>(width_product) / 100)),
                    ClampSide(RoundHalfEven(static_cast<double>(height_product) / 100))};
  placed.frame = PlaceFrame(placed.display, area, true);
  placed.outcome = Placement::Outcome::kPlaced;
  return placed;
}

int ClampPercent(std::int64_t percent) {
  return static_cast<int>(std::clamp<std::int64_t>(percent, 1, kIntMax));
}

}  // namespace

std::optional<int> LeadingNumber(std::string_view text) {
  const auto digits_end =
      std::find_if(text.begin(), text.end(), [](char c) { return c < '0' || c > '9'; }) - text.begin();
  if (digits_end == 0) return 0;
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + digits_end, value);
  if (error != std::errc()) return std::nullopt;
  return value;
}

int MaxZoomPercent(PixelSize picture) {
  if (!HasPixels(picture)) return kIntMax;
  return std::min(kIntMax / picture.width, kIntMax / picture.height);
}

PixelSize ChoiceDisplaySize(ShownKind kind, int choice, PixelSize picture, const ViewerArea& area) {
  if (choice >= 0 && choice < 4) {
    const int factor = kWholeFactors[static_cast<std::size_t>(choice)];
    return {ClampSide(std::int64_t{picture.width} * factor),
            ClampSide(std::int64_t{picture.height} * factor)};
  }
  if (choice >= 5 && choice < kZoomBestFit) {
    const double factor = kFractionFactors[static_cast<std::size_t>(choice - 5)];
    return {ClampSide(RoundHalfEven(picture.width * factor)),
            ClampSide(RoundHalfEven(picture.height * factor))};
  }
  if (choice == kZoomBestFit || choice == kZoomFillFit) {
    const PixelSize fitted =
        choice == kZoomBestFit ? BestFit(kind, picture, area) : FillFit(kind, picture, area);
    return {ClampSide(fitted.width), ClampSide(fitted.height)};
  }
  return {ClampSide(picture.width), ClampSide(picture.height)};  // 100%
}

PixelSize FitToBand(PixelSize picture, int client_width, int decision_band, int scale_band, int height_band,
                    FitRounding rounding) {
  const double width = picture.width;
  const double height = picture.height;
  const double height_ratio = height / decision_band;
  const double width_ratio = width / client_width;
  if (height_ratio >= width_ratio) {
    const double ratio = height / scale_band;
    return {Convert(width / ratio, rounding), height_band};
  }
  const double ratio = width / client_width;
  return {client_width, Convert(height / ratio, rounding)};
}

FrameRect PlaceFrame(PixelSize display, const ViewerArea& area, bool pin) {
  const int band = area.Band();
  FrameRect frame{(area.client_width - display.width) / 2, (band - display.height) / 2 + area.toolbar_height,
                  display.width + 2, display.height + 2};
  if (pin) {
    if (band < display.height) frame.top = area.toolbar_top + area.toolbar_height;
    if (area.client_width < display.width) frame.left = 0;
  }
  return frame;
}

Placement PlacePicture(PixelSize picture, const ViewerArea& area, const ZoomBox& box) {
  return Place(ShownKind::kStill, picture, area, box);
}

Placement PlaceAnimation(PixelSize picture, const ViewerArea& area, const ZoomBox& box) {
  return Place(ShownKind::kAnimation, picture, area, box);
}

FrameRect ZoomChangedFrame(const Placement& placed) {
  return {placed.frame.left, placed.frame.top, placed.display.width, placed.display.height};
}

std::optional<int> CurrentZoomPercent(const ZoomBox& box, int display_width, int picture_width) {
  const std::optional<int> choice = ListChoice(box);
  if (!choice) return LeadingNumber(box.text);
  if (*choice < kZoomBestFit) return kChoicePercents[static_cast<std::size_t>(*choice)];
  if (picture_width < 1) return 100;
  return RoundHalfEven(static_cast<double>(display_width) / picture_width * 100);
}

int ZoomKeyStep(int current_percent, ZoomKey key) {
  const int step = key == ZoomKey::kIn ? kZoomStepPercent : -kZoomStepPercent;
  return ClampPercent(std::int64_t{current_percent} + step);
}

int ZoomWheelStep(int current_percent, int wheel_delta) {
  return ClampPercent(std::int64_t{current_percent} + wheel_delta / (kWheelNotch / kZoomStepPercent));
}

std::string PercentText(int percent) { return std::to_string(percent) + "%"; }

std::string WithPercentSign(std::string_view text) {
  std::string result(text);
  if (!result.ends_with('%')) result += '%';
  return result;
}

bool FrameFitsBand(const FrameRect& frame, const ViewerArea& area) {
  return area.client_width >= frame.width && area.Band() >= frame.height;
}

FrameRect PullFrameBack(FrameRect frame, const ViewerArea& area) {
  // Sums in 64 bits: a drag may leave the frame anywhere.
  std::int64_t left = frame.left;
  std::int64_t top = frame.top;
  const std::int64_t band_bottom = std::int64_t{area.client_height} - area.caption_height;
  if (left > 0) left = 0;
  if (left + frame.width < area.client_width) left = std::int64_t{area.client_width} - frame.width;
  if (top > area.toolbar_height) top = area.toolbar_height;
  if (top + frame.height < band_bottom) top = band_bottom - frame.height;
  frame.left = static_cast<int>(left);
  frame.top = static_cast<int>(top);
  return frame;
}

}  // namespace kadrion
