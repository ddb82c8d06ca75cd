#pragma once
// The row fillers of axis-aligned textured quadrilaterals: 18 members, one
// per texture depth x colour (raw, modulated, dithered) x variant (plain or
// blend-or-mask), each writing groups of eight pixels with texture
// coordinates interpolated across every row (quad_row_span). A group reads
// its texels before it writes, so the rasteriser uses them only when the
// rectangle cannot meet its own texture page and the owner buffer is off.

#include <cstdint>

#include "emulator-core/gpu/span/general_fill.hpp"
#include "emulator-core/gpu/span/lanes.hpp"
#include "emulator-core/gpu/span/pixel.hpp"

namespace corvane {

enum class QuadColour : std::uint8_t { Raw, Modulated, Dithered };

// check_mask is read by the blend-or-mask members only.
using QuadRowsFn = void (*)(std::uint16_t* vram, const std::uint16_t* clut, const TextureParams& texture,
                            std::int32_t first_row, std::int32_t last_row, std::int32_t skip_parity,
                            const QuadRowSetup& setup, const SpanColour& colour, std::uint16_t set_mask,
                            bool check_mask);

// The backend as for textured_spans_member: Native is the AVX2 build where
// the processor has AVX2, the SSE2 build otherwise.
[[nodiscard]] QuadRowsFn quad_rows_member(TextureDepth depth, QuadColour colour, bool blend_or_mask,
                                          LaneBackend backend = LaneBackend::Native) noexcept;

namespace span_detail {
// The members of one lane backend and texture depth, by column
// (quad_rows_members.hpp).
template <class L, TextureDepth D>
struct QuadMembers {
    [[nodiscard]] static QuadRowsFn of(int column) noexcept;
};
}  // namespace span_detail

}  // namespace corvane
