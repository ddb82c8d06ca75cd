/*
 * Folds colour and variant into a column, dithered blend-or-mask giving 2 * 2 + 1 = 5, and looks
 * up the member there.
 */
#include "emulator-core/gpu/span/quad_rows.hpp"

#include "emulator-core/gpu/span/group_write.hpp"

namespace corvane {

QuadRowsFn quad_rows_member(TextureDepth depth, QuadColour colour, bool blend_or_mask, LaneBackend backend) noexcept {
    const int column = static_cast<int>(colour) * 2 + (blend_or_mask ? 1 : 0);
    return span_detail::backend_member<span_detail::QuadMembers>(backend, depth, column);
}

}  // namespace corvane
