#pragma once
// The compositor's frame arithmetic: the render targets' size for a scale
// and margin, the scale the device's image limit allows, the clear colour
// of the game's background, and the resolve of a composed pixel into the
// picture.

#include <array>
#include <cstdint>

namespace tw::remaster::composite {

struct TargetSize {
    std::uint32_t width = 0;   // s x (display width + 2 x margin)
    std::uint32_t height = 0;  // s x display height
    friend bool operator==(const TargetSize&, const TargetSize&) = default;
};

// A display width or height of 0 counts as 1.
[[nodiscard]] TargetSize target_size(std::uint32_t display_width, std::uint32_t display_height, std::uint32_t scale,
                                     std::uint32_t margin);

struct ScaleChoice {
    std::uint32_t scale = 1;
    bool clamped = false;  // the wanted scale made a target beyond the device's limit
    friend bool operator==(const ScaleChoice&, const ScaleChoice&) = default;
};

// The largest scale from 1 to `wanted` (a wanted 0 taken as 1) whose
// targets fit within `max_dimension` texels each way; 1 when none does.
[[nodiscard]] ScaleChoice choose_scale(std::uint32_t wanted, std::uint32_t display_width,
                                       std::uint32_t display_height, std::uint32_t margin,
                                       std::uint32_t max_dimension);

// The background clear colour: each channel reduced to 5 bits and widened
// back (c5 x 8 + c5 / 4), over 255, alpha 1.
[[nodiscard]] std::array<float, 4> clear_colour(std::uint8_t r, std::uint8_t g, std::uint8_t b);

// One pixel of the resolve: where only the 2D layer drew (mask red below
// half, green above) each channel goes to the console's 15-bit colour;
// where both drew a channel below 8 becomes 0; elsewhere unchanged.
[[nodiscard]] std::array<std::uint8_t, 3> resolve_pixel(std::array<std::uint8_t, 3> colour, std::uint8_t mask_red,
                                                        std::uint8_t mask_green);

}  // namespace tw::remaster::composite
