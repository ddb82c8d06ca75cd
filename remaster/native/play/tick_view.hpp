#pragma once
// The native thread's choices for one tick and its pictures, before any
// drawing: the pictures' places between the previous tick and this one
// (1, 2 or 4 of them at 30, 60 or 120 pictures a second, one when the page
// changed), the margin and draw distance of the view, the 2D layer's flags,
// the lit look's animation clock in the game's own tick time, and the
// emulator's picture placed at the display offsets when no native picture
// is made.

#include <cstdint>
#include <vector>

#include "native/takeover/takeover.hpp"

namespace tw::remaster::play {

// x = k / n for k = 1 .. n, n = fps / 30 (at least 1); n = 1 when the page changed.
[[nodiscard]] std::vector<double> picture_steps(std::uint32_t fps, bool page_changed);

// Console pixels each side for the frame's display width, at least 0.
[[nodiscard]] std::uint32_t frame_margin(double aspect, std::uint32_t display_width);
// distance x 12288 world units, to the nearest whole unit, saturating.
[[nodiscard]] std::uint32_t draw_distance_units(double distance);

inline constexpr std::uint32_t kLayerShadowBits = 0xFF;
inline constexpr std::uint32_t kLayerFineDetail = 1u << 8;
inline constexpr std::uint32_t kLayerMargins = 1u << 16;

// Bits 0-7 the hidden-shadow answer when shadows are on (0 without a
// native scene); bit 8 at scale 2 or more, or always for a blend; bit 16
// when there are margins.
[[nodiscard]] std::uint32_t layer2d_flags(std::uint8_t hide_shadows, bool shadows_on, bool has_scene,
                                          std::uint32_t scale, bool blended, std::uint32_t margin);

// The clock of the light rig at x between ticks `previous` and `current`:
// (p + x (c - p)) game ticks of 33,732,501 ns, in seconds.
[[nodiscard]] float animation_seconds(std::uint64_t previous, std::uint64_t current, double x);

struct RgbaPicture {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;
    friend bool operator==(const RgbaPicture&, const RgbaPicture&) = default;
};

// Every pixel repeated `scale` times both ways (0 counts as 1).
[[nodiscard]] RgbaPicture scale_nearest(const RgbaPicture& picture, std::uint32_t scale);

// A target of scale x the display picture's size, opaque black, with the
// scaled picture copied in at scale x the horizontal and top display
// offsets (which may be negative); what falls outside is cut off.
[[nodiscard]] RgbaPicture place_software_picture(const RgbaPicture& scaled, std::uint32_t width,
                                                 std::uint32_t height, std::int32_t x_offset,
                                                 std::int32_t top_offset, std::uint32_t scale);

// The same from a frame: its display picture scaled and placed at its offsets.
[[nodiscard]] RgbaPicture software_picture(const takeover::TakeoverFrame& frame, std::uint32_t scale);

}  // namespace tw::remaster::play
