/*
 * Works out a tick's picture times, view numbers and layer flags, and builds the fallback picture
 * from the emulator's pixels. The functions keep no state between calls, so each result depends on
 * the arguments alone. For the fallback, software_picture enlarges the pixels with scale_nearest
 * and hands them to place_software_picture, and both steps must get the same scale for the offsets
 * to fit the enlarged pixels.
 */
#include "native/play/tick_view.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "native/play/game_tick.hpp"
#include "native/wide/wide_view.hpp"

namespace tw::remaster::play {

std::vector<double> picture_steps(std::uint32_t fps, bool page_changed) {
    // Integer division: 60 gives 2, 45 gives 1, and a rate below 30 gives 0, which is raised to 1
    // so that the steps never divide by zero.
    const std::uint32_t n = page_changed ? 1 : std::max<std::uint32_t>(fps / 30, 1);
    std::vector<double> out;
    out.reserve(n);
    for (std::uint32_t k = 1; k <= n; ++k) out.push_back(double(k) / double(n));
    return out;
}

std::uint32_t frame_margin(double aspect, std::uint32_t display_width) {
    return wide::margin_for_width(aspect, display_width);
}

std::uint32_t draw_distance_units(double distance) {
    // Only the distance is read from the clamped shape; kMinAspect just fills the other argument.
    const double units = std::round(wide::clamp_view_shape(wide::kMinAspect, distance).distance * 12288.0);
    // Compared before the cast, since converting a double beyond the integer's range is undefined.
    return units >= double(std::numeric_limits<std::uint32_t>::max()) ? std::numeric_limits<std::uint32_t>::max()
                                                                       : static_cast<std::uint32_t>(units);
}

std::uint32_t layer2d_flags(std::uint8_t hide_shadows, bool shadows_on, bool has_scene, std::uint32_t scale,
                            bool blended, std::uint32_t margin) {
    // The answer is 8 bits wide, so it cannot reach the flags at bits 8 and 16.
    std::uint32_t flags = has_scene && shadows_on ? hide_shadows : 0u;
    if (blended || scale >= 2) flags |= kLayerFineDetail;
    if (margin > 0) flags |= kLayerMargins;
    return flags;
}

float animation_seconds(std::uint64_t previous, std::uint64_t current, double x) {
    const double p = double(previous);
    // The subtraction is done in doubles, so a current tick below the previous one gives a
    // negative step instead of wrapping.
    const double ticks = p + x * (double(current) - p);
    return static_cast<float>(ticks * double(kTickNanoseconds) * 1e-9);
}

RgbaPicture scale_nearest(const RgbaPicture& picture, std::uint32_t scale) {
    const std::uint32_t s = std::max<std::uint32_t>(scale, 1);
    RgbaPicture out{picture.width * s, picture.height * s, {}};
    out.rgba.resize(std::size_t{out.width} * out.height * 4);
    for (std::uint32_t y = 0; y < out.height; ++y) {
        // At scale 2, output rows 2 and 3 both read source row 1.
        const std::uint8_t* row = picture.rgba.data() + std::size_t{y / s} * picture.width * 4;
        std::uint8_t* o = out.rgba.data() + std::size_t{y} * out.width * 4;
        for (std::uint32_t x = 0; x < out.width; ++x) std::copy_n(row + std::size_t{x / s} * 4, 4, o + std::size_t{x} * 4);
    }
    return out;
}

RgbaPicture place_software_picture(const RgbaPicture& scaled, std::uint32_t width, std::uint32_t height,
                                   std::int32_t x_offset, std::int32_t top_offset, std::uint32_t scale) {
    const std::uint32_t s = std::max<std::uint32_t>(scale, 1);
    RgbaPicture out{width * s, height * s, {}};
    out.rgba.assign(std::size_t{out.width} * out.height * 4, 0);
    for (std::size_t i = 3; i < out.rgba.size(); i += 4) out.rgba[i] = 255;
    // Widened to 64 bits before multiplying, so a large or negative offset keeps its value.
    const std::int64_t left = std::int64_t{x_offset} * s;
    const std::int64_t top = std::int64_t{top_offset} * s;
    for (std::uint32_t y = 0; y < scaled.height; ++y) {
        const std::int64_t ty = top + y;
        if (ty < 0 || ty >= out.height) continue;
        // With offset -1, scale 2 and both widths 4, left is -2, from is 2 and to is 4: source
        // columns 2 and 3 land in columns 0 and 1.
        const std::int64_t from = std::max<std::int64_t>(0, -left);
        const std::int64_t to = std::min<std::int64_t>(scaled.width, std::int64_t{out.width} - left);
        if (from >= to) continue;
        std::copy_n(scaled.rgba.data() + (std::size_t{y} * scaled.width + std::size_t(from)) * 4,
                    std::size_t(to - from) * 4,
                    out.rgba.data() + (std::size_t(ty) * out.width + std::size_t(left + from)) * 4);
    }
    return out;
}

RgbaPicture software_picture(const takeover::TakeoverFrame& frame, std::uint32_t scale) {
    const RgbaPicture picture{frame.picture.width, frame.picture.height, frame.picture.rgba};
    // The horizontal offset is kept as the GPU's signed value in 32 bits.
    return place_software_picture(scale_nearest(picture, scale), frame.picture.width, frame.picture.height,
                                  static_cast<std::int32_t>(frame.display_x_offset), frame.top_offset, scale);
}

}  // namespace tw::remaster::play
