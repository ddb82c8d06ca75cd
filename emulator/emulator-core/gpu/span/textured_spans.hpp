#pragma once
// The specialised textured triangle fillers: one routine built for every
// texture depth, shading, dither and variant (30 members), each writing
// groups of eight pixels (or two short rows in one group, rows then not in
// order). A group fetches all its texels before it writes, so the
// rasteriser uses a member only for triangles that cannot read what they
// write, and only while the pixel-owner buffer is off.

#include <array>
#include <cstdint>

#include "emulator-core/gpu/raster/triangle_setup.hpp"
#include "emulator-core/gpu/span/lanes.hpp"
#include "emulator-core/gpu/span/pixel.hpp"

namespace corvane {

// check_mask is read by the read-modify-write members only.
using TexturedSpansFn = void (*)(std::uint16_t* vram, const std::uint16_t* clut, const TriangleSetup& setup,
                                 const SpanClip& clip, const TextureParams& texture, const SpanColour& colour,
                                 std::uint16_t set_mask, bool check_mask);

// The member for a depth, a shading, a dither choice (ignored for Raw) and
// a variant (read-modify-write when the check-mask flag or the primitive's
// semi-transparent flag is set). The scalar backend gives the reference twin
// of each member. Native is the AVX2 build where the processor has AVX2
// (checked once), the SSE2 build otherwise; a forced backend the machine
// lacks gives the SSE2 build.
[[nodiscard]] TexturedSpansFn textured_spans_member(TextureDepth depth, ShadeMode shade, bool dither,
                                                    bool read_modify_write,
                                                    LaneBackend backend = LaneBackend::Native) noexcept;

// Whether textured_spans_member builds this backend on this machine.
[[nodiscard]] bool textured_spans_backend_available(LaneBackend backend) noexcept;

namespace span_detail {
// The Native members by depth x 12 + shading x 4 + dither x 2 + variant,
// chosen once while the program starts; empty entries before then.
using NativeTexturedMembers = std::array<TexturedSpansFn, 4 * 12>;
extern const NativeTexturedMembers kNativeTexturedMembers;
}  // namespace span_detail

// textured_spans_member(depth, shade, dither, read_modify_write) for a
// drawing path: one table load where it can be inlined.
[[nodiscard]] inline TexturedSpansFn native_textured_spans_member(TextureDepth depth, ShadeMode shade, bool dither,
                                                                  bool read_modify_write) noexcept {
    const auto d = static_cast<unsigned>(depth);
    const auto s = static_cast<unsigned>(shade);
    if (d < 4 && s < 3) {
        const unsigned i = d * 12 + s * 4 + (shade != ShadeMode::Raw && dither ? 2u : 0u) + (read_modify_write ? 1u : 0u);
        if (const TexturedSpansFn f = span_detail::kNativeTexturedMembers[i]) {
            return f;
        }
    }
    return textured_spans_member(depth, shade, dither, read_modify_write);
}

namespace span_detail {
// The members of one lane backend, texture depth and shading, by dither x 2
// + variant (textured_spans_members.hpp).
template <class L, TextureDepth D, ShadeMode S>
struct TexturedMembers {
    [[nodiscard]] static TexturedSpansFn of(int index) noexcept;
};
}  // namespace span_detail

}  // namespace corvane
