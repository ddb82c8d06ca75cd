#include "emulator-core/gpu/span/rect_rows.hpp"

#include "emulator-core/gpu/span/group_write.hpp"

namespace corvane {

RectRowsFn rect_rows_member(TextureDepth depth, bool modulated, bool blend_or_mask, LaneBackend backend) noexcept {
    const int column = (modulated ? 2 : 0) + (blend_or_mask ? 1 : 0);
    using span_detail::RectMembers;
    return backend == LaneBackend::Scalar ? span_detail::table_member<RectMembers, ScalarLanes>(depth, column)
                                          : span_detail::table_member<RectMembers, NativeLanes>(depth, column);
}

}  // namespace corvane
