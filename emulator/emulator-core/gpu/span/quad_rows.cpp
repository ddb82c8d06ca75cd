#include "emulator-core/gpu/span/quad_rows.hpp"

#include "emulator-core/gpu/span/group_write.hpp"

namespace corvane {

QuadRowsFn quad_rows_member(TextureDepth depth, QuadColour colour, bool blend_or_mask, LaneBackend backend) noexcept {
    const int column = static_cast<int>(colour) * 2 + (blend_or_mask ? 1 : 0);
    using span_detail::QuadMembers;
    return backend == LaneBackend::Scalar ? span_detail::table_member<QuadMembers, ScalarLanes>(depth, column)
                                          : span_detail::table_member<QuadMembers, NativeLanes>(depth, column);
}

}  // namespace corvane
