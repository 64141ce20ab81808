#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace kadrion {

// How the viewer sizes and places the picture on screen: the zoom box's ten choices and a typed
// percentage, the best and the fill fit, centring and pinning inside the band between the tool
// bar and the caption panel, the zoom steps of plus, minus and Ctrl + wheel, and where a dragged
// frame is pulled back to. Every rule takes numbers and returns numbers; the window applies them.

// The zoom box's list, in its order. A selection is an index into it.
inline constexpr std::array<std::string_view, 10> kZoomChoiceTexts = {
    "1600%", "1000%", "500%", "200%", "100%", "75%", "50%", "25%", "Лучший", "Во весь"};
inline constexpr int kZoomBestFit = 8;  // "Лучший": every showing of the viewer starts here
inline constexpr int kZoomFillFit = 9;  // "Во весь"
inline constexpr int kZoomStepPercent = 10;
inline constexpr int kWheelNotch = 120;  // one notch of the mouse wheel

// Design heights of the tool bar and the caption panel; the window passes their current heights.
inline constexpr int kViewerToolBarHeight = 41;
inline constexpr int kViewerCaptionPanelHeight = 76;

// Width and height in pixels: a picture's own size (W x H) or the size it is shown at (w x h).
struct PixelSize {
  int width = 0;
  int height = 0;
  bool operator==(const PixelSize&) const = default;
};

// The frame around the shown picture (`Panel3`), in the window's client coordinates. The picture
// sits inside it at left 1, top 1.
struct FrameRect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  bool operator==(const FrameRect&) const = default;
};

// The window's client area and the bars at its top and bottom.
struct ViewerArea {
  int client_width = 0;
  int client_height = 0;
  int toolbar_top = 0;
  int toolbar_height = kViewerToolBarHeight;
  int caption_height = kViewerCaptionPanelHeight;

  // Height of the band between the two bars, in which pictures are fitted.
  int Band() const { return client_height - toolbar_height - caption_height; }
};

// The zoom box's state: its selected item (none once a percentage is typed or stepped) and its text.
struct ZoomBox {
  std::optional<int> selection;
  std::string text;
};

// Still pictures (BMP, JPEG) and GIF animations are sized by sister rules that differ by a pixel
// or two: a still picture's fit truncates and keeps two pixels clear of the band's height, an
// animation's fit rounds to nearest and uses the whole band.
enum class ShownKind { kStill, kAnimation };

// The value of the run of decimal digits at the very start of `text` ("150%" gives 150, "%20" and
// "" give 0). None when those digits exceed the signed 32-bit range: the text cannot be converted,
// which the window reports, changing nothing.
std::optional<int> LeadingNumber(std::string_view text);

// The largest percentage shown as asked for a picture of `picture`: beyond it the products
// percentage x W and percentage x H would leave 32-bit range. Larger typed percentages are shown
// at this one, so the frame's size and place always stay within 32-bit coordinates.
int MaxZoomPercent(PixelSize picture);

// The size `choice` (0 to 9 of the zoom box's list) shows a picture of `picture` at in `area`.
PixelSize ChoiceDisplaySize(ShownKind kind, int choice, PixelSize picture, const ViewerArea& area);

// How a fit turns a scaled side into pixels: trunc cuts toward zero, nearest rounds halves to even.
enum class FitRounding { kTrunc, kNearest };

// Scales `picture` until it touches the band's sides or its top and bottom, keeping proportions.
// `decision_band` decides which side limits, `scale_band` sets the scale when the height limits and
// `height_band` is then the height given.
PixelSize FitToBand(PixelSize picture, int client_width, int decision_band, int scale_band, int height_band,
                    FitRounding rounding);

// Where a picture shown at `display` is placed: centred in the band, then, when `pin` is set, with
// its top under the tool bar when it is taller than the band and at left 0 when it is wider than
// the window. The frame is two pixels larger than the display size, for its border.
FrameRect PlaceFrame(PixelSize display, const ViewerArea& area, bool pin);

// The result of placing the shown picture for the zoom box's state.
struct Placement {
  enum class Outcome {
    kPlaced,           // display and frame hold the new size and place
    kUnchanged,        // an animation with a typed 0: size, place and frame stay as they were
    kConversionError,  // the typed digits exceed 32-bit range: report it, change nothing
  };
  Outcome outcome = Outcome::kUnchanged;
  PixelSize display;
  FrameRect frame;
};

// Sizes and places a still picture of `picture` for the zoom box `box` (`PlacePicture`). A typed 0,
// or a text without leading digits, shows it at 1%. A picture without pixels changes nothing.
Placement PlacePicture(PixelSize picture, const ViewerArea& area, const ZoomBox& box);

// The same for a GIF animation (`PlaceAnimation`): a typed 0 changes nothing at all.
Placement PlaceAnimation(PixelSize picture, const ViewerArea& area, const ZoomBox& box);

// A choice made in the zoom box's list (or by Enter, or Ctrl + wheel) leaves the frame exactly the
// display size, without the two pixels of its border: only its left and top border show and the
// picture's last column and row are hidden under the frame's edge.
FrameRect ZoomChangedFrame(const Placement& placed);

// The percentage the zoom box stands for: the choice's own for 0 to 7, the shown width over the
// picture's width for the two fits, the typed number otherwise (none when it cannot be converted).
std::optional<int> CurrentZoomPercent(const ZoomBox& box, int display_width, int picture_width);

// Plus and minus step the zoom by ten percent, never below 1%.
enum class ZoomKey { kIn, kOut };
int ZoomKeyStep(int current_percent, ZoomKey key);

// Ctrl + wheel: one notch (120) of `wheel_delta` is ten percent, up enlarges; never below 1%.
int ZoomWheelStep(int current_percent, int wheel_delta);

// The zoom box's text for a stepped percentage: the number followed by "%".
std::string PercentText(int percent);

// Enter in the zoom box: the text with a "%" appended unless it already ends with one.
std::string WithPercentSign(std::string_view text);

// A frame that fits (no wider than the window, no taller than the band) is not dragged, and the
// pointer over it is an arrow rather than a hand.
bool FrameFitsBand(const FrameRect& frame, const ViewerArea& area);

// After a drag, pulls the frame back so that it covers the band: left edge not right of 0, right
// edge not left of the window's, top not below the tool bar, bottom not above the caption panel, in
// that order, so a frame narrower than the window ends flush right and one lower than the band
// ends flush with the caption panel.
FrameRect PullFrameBack(FrameRect frame, const ViewerArea& area);

}  // namespace kadrion
