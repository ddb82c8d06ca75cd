#pragma once
// The rasteriser's side of the drawing workers (draw_threads.hpp): the
// filler calls a drawer hands to the queue instead of making them, with
// everything they read captured by value. Internal to the rasteriser.
//
// A drawer queues only when queue_draws(gpu) says so; otherwise it settles
// VRAM (gpu_finish_drawing) and draws inline as always. Each queue_* call
// keeps the order hazards: a draw whose texture page meets what queued draws
// write, or whose destination meets a page that queued draws read, first
// waits for the queue to drain.

#include <array>
#include <cstdint>

#include "emulator-core/gpu/draw_entry.hpp"
#include "emulator-core/gpu/gpu.hpp"
#include "emulator-core/gpu/raster/triangle_setup.hpp"
#include "emulator-core/gpu/span/general_fill.hpp"
#include "emulator-core/gpu/span/pixel.hpp"
#include "emulator-core/gpu/span/quad_rows.hpp"
#include "emulator-core/gpu/span/rect_rows.hpp"
#include "emulator-core/gpu/span/textured_spans.hpp"

namespace corvane {

// Whether this GPU's draws go to its workers: workers on and no feature
// that watches single pixels (the owner buffer, wireframe) is on.
[[nodiscard]] inline bool queue_draws(const Gpu& gpu) noexcept {
    return gpu.draw_threads.on() && !gpu.pixel_owner && !gpu.wireframe;
}

// Before the calling thread reads VRAM in `area` (a palette load): drains
// the queue when a queued draw may write there.
void settle_area_for_read(const Gpu& gpu, FillRect area) noexcept;

// A line as its pixel walk needs it: positions with the offset applied,
// colours (15-bit in colour0 for a one-colour line, else 24-bit), and the
// drawing state it reads.
struct LineParams {
    std::int32_t x0 = 0;
    std::int32_t y0 = 0;
    std::int32_t x1 = 0;
    std::int32_t y1 = 0;
    std::uint32_t colour0 = 0;
    std::uint32_t colour1 = 0;
    bool shaded = false;
    bool dither = false;
    BlendMode blend = BlendMode::Opaque;
    SpanClip clip;  // the draw area and the interlace row to leave alone
    std::uint16_t set_mask = 0;
    bool check_mask = false;
};

// Rows a worker draws: stripes of kDrawStripeRows rows dealt out in turn.
inline constexpr std::int32_t kDrawStripeRows = 16;
struct RowOwner {
    std::uint32_t worker = 0;
    std::uint32_t workers = 1;  // 1: every row
    [[nodiscard]] constexpr bool owns(std::int32_t y) const noexcept {
        return workers == 1 || (static_cast<std::uint32_t>(y) / kDrawStripeRows) % workers == worker;
    }
};

// A line's pixels on rows `owner` owns (line.cpp).
void draw_line_rows(std::uint16_t* vram, const LineParams& line, RowOwner owner);

// Triangles go as their vertices and box (bounds, not oversized); the
// workers that draw a part of one make its set-up (prepare_bounded_triangle,
// degenerate ones rejected but for flat triangles).
using QueuedVertices = std::array<TriangleVertex, 3>;
void queue_flat_triangle(Gpu& gpu, const QueuedVertices& vertices, FillRect bounds, const SpanClip& clip,
                         std::uint16_t colour, BlendMode blend);
void queue_gouraud_triangle(Gpu& gpu, const QueuedVertices& vertices, FillRect bounds, const SpanClip& clip,
                            BlendMode blend, bool dither);
// The texture page and depth are the draw mode's; the palette the cache's.
// The textured ones give false, queueing nothing, when what the draw's
// groups may write past its pixels meets its own page: the caller draws it
// inline.
[[nodiscard]] bool queue_textured_triangle(Gpu& gpu, TexturedSpansFn member, const QueuedVertices& vertices, FillRect bounds,
                             const SpanClip& clip, const TextureParams& texture, const SpanColour& paint);
[[nodiscard]] bool queue_quad_rows(Gpu& gpu, QuadRowsFn member, const TextureParams& texture, std::int32_t first_row,
                     std::int32_t last_row, std::int32_t skip_parity, const QuadRowSetup& setup,
                     const SpanColour& paint);
[[nodiscard]] bool queue_rect_rows(Gpu& gpu, RectRowsFn member, const TextureParams& texture, std::int32_t first_row,
                     std::int32_t last_row, std::int32_t skip_parity, const RectRowSetup& setup,
                     const SpanColour& paint);
// A clipped one-colour rectangle; blended or mask-tested unless Opaque
// without the mask check.
void queue_mono_rect(Gpu& gpu, FillRect rect, std::int32_t skip_parity, std::uint16_t colour, BlendMode blend);
void queue_line(Gpu& gpu, const LineParams& line, FillRect bounds);

}  // namespace corvane
