#pragma once
// Busy cycles of a GP0 command: an estimate from what the command covers
// after clipping, plus a texture term for textured primitives.

#include <array>
#include <cstdint>
#include <span>

#include "emulator-core/gpu/gpu.hpp"

namespace corvane {

struct CostPoint {
    std::int32_t x = 0;
    std::int32_t y = 0;
};

// Base cost of the command in `words` (word 0 first); adds to the pixel and
// triangle-area accumulators, which the caller zeroes first.
[[nodiscard]] std::uint64_t gp0_command_cost(Gpu& gpu, std::span<const std::uint32_t> words, std::uint8_t command);
// The texture term of a textured command; updates the last page and CLUT.
[[nodiscard]] std::uint64_t gp0_texture_cost(Gpu& gpu, std::span<const std::uint32_t> words, std::uint8_t command);
[[nodiscard]] bool gp0_is_textured(std::uint8_t command) noexcept;

[[nodiscard]] std::array<CostPoint, 3> cost_vertices(const Gpu& gpu, std::span<const std::uint32_t> words,
                                                     unsigned a, unsigned b, unsigned c);
[[nodiscard]] std::uint64_t rect_cost(Gpu& gpu, std::uint32_t position, std::uint32_t width, std::uint32_t height,
                                      std::uint64_t base, std::uint64_t per_pixel, std::uint64_t per_row);
[[nodiscard]] std::uint64_t triangle_cost(Gpu& gpu, const std::array<CostPoint, 3>& p, std::uint64_t base,
                                          std::uint64_t per_pixel, std::uint64_t per_row);
[[nodiscard]] std::uint32_t line_length(CostPoint a, CostPoint b) noexcept;

// A convex polygon of at most 8 vertices in 16.16 fixed point.
struct ClipPolygon {
    std::array<std::int64_t, 8> x{};
    std::array<std::int64_t, 8> y{};
    std::uint32_t count = 0;
};
enum class ClipAxis : std::uint8_t { X, Y };
// Keeps the part with axis >= bound (keep_above) or <= bound.
[[nodiscard]] ClipPolygon clip_polygon_edge(const ClipPolygon& in, ClipAxis axis, std::int64_t bound, bool keep_above);

}  // namespace corvane
