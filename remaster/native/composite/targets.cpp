/*
 * Works out target sizes, picks the scale that fits an image limit, and computes colours for the
 * clear and the resolve. The scale choice tries sizes from the same function that reports them,
 * and both colour functions share one 5-bit reduction.
 */
#include "native/composite/targets.hpp"

#include <algorithm>

namespace tw::remaster::composite {
namespace {

// Repeating the top bits in the low ones keeps full white at 255: 255 gives 31, then 248 + 7.
// Likewise 129 gives 16, then 128 + 4 = 132, and values below 8 give 0.
std::uint8_t fifteen_bit(std::uint8_t c) {
    const std::uint32_t c5 = c / 8u;
    return static_cast<std::uint8_t>(c5 * 8 + c5 / 4);
}

}  // namespace

TargetSize target_size(std::uint32_t display_width, std::uint32_t display_height, std::uint32_t scale,
                       std::uint32_t margin) {
    const std::uint64_t w = std::max<std::uint32_t>(display_width, 1) + 2ull * margin;
    const std::uint64_t h = std::max<std::uint32_t>(display_height, 1);
    const auto cap = [](std::uint64_t v) { return static_cast<std::uint32_t>(std::min<std::uint64_t>(v, UINT32_MAX)); };
    return {cap(w * scale), cap(h * scale)};
}

ScaleChoice choose_scale(std::uint32_t wanted, std::uint32_t display_width, std::uint32_t display_height,
                         std::uint32_t margin, std::uint32_t max_dimension) {
    const std::uint32_t want = std::max<std::uint32_t>(wanted, 1);
    // Counting down makes the first fit the largest.
    for (std::uint32_t s = want; s >= 1; --s) {
        const TargetSize size = target_size(display_width, display_height, s, margin);
        if (size.width <= max_dimension && size.height <= max_dimension) return {s, s != want};
    }
    // Reached when even scale 1 is too big; a wanted 1 then still reports clamped as false.
    return {1, want != 1};
}

std::array<float, 4> clear_colour(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return {fifteen_bit(r) / 255.0f, fifteen_bit(g) / 255.0f, fifteen_bit(b) / 255.0f, 1.0f};
}

std::array<std::uint8_t, 3> resolve_pixel(std::array<std::uint8_t, 3> colour, std::uint8_t mask_red,
                                          std::uint8_t mask_green) {
    const bool native = mask_red > 127;
    const bool layer = mask_green > 127;
    std::array<std::uint8_t, 3> out = colour;
    for (std::uint8_t& c : out) {
        if (layer && !native) c = fifteen_bit(c);
        else if (layer && native && c < 8) c = 0;
    }
    return out;
}

}  // namespace tw::remaster::composite
