#pragma once
// The grouped untextured fillers: Gouraud triangles (plain and dithered),
// flat triangles and blended or mask-tested one-colour rectangles, eight
// pixels per step. A Gouraud group computes its eight colours from the
// planes together; a write-only span (Opaque, no mask test) never reads VRAM.
// The backend argument selects the scalar twin for the tests; the Gouraud
// fillers also have an AVX2 build, which Native and Avx2 pick where the
// processor has AVX2 (Sse2 forces the baseline).

#include <cstdint>

#include "emulator-core/gpu/raster/triangle_setup.hpp"
#include "emulator-core/gpu/span/lanes.hpp"
#include "emulator-core/gpu/span/pixel.hpp"

namespace corvane {

struct FillRect;  // draw_entry.hpp

void fill_gouraud_spans(std::uint16_t* vram, const TriangleSetup& setup, const SpanClip& clip, BlendMode blend,
                        std::uint16_t set_mask, bool check_mask, LaneBackend backend = LaneBackend::Native);
void fill_gouraud_spans_dithered(std::uint16_t* vram, const TriangleSetup& setup, const SpanClip& clip, BlendMode blend,
                                 std::uint16_t set_mask, bool check_mask, LaneBackend backend = LaneBackend::Native);

// colour: 15 bits plus the bit 15 its caller gives (clear for commands).
void fill_flat_triangle(std::uint16_t* vram, const TriangleSetup& setup, const SpanClip& clip, std::uint16_t colour,
                        BlendMode blend, std::uint16_t set_mask, bool check_mask,
                        LaneBackend backend = LaneBackend::Native);

// A clipped rectangle blended or mask-tested; rows of the skip parity are
// left alone. The form without a backend (draw_entry.hpp) runs the native one.
void fill_mono_rect_blend(std::uint16_t* vram, FillRect rect, std::int32_t skip_parity, std::uint16_t colour,
                          BlendMode blend, std::uint16_t set_mask, bool check_mask, LaneBackend backend);

}  // namespace corvane
