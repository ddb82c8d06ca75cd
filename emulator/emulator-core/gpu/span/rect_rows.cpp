/*
 * Folds the two flags into a column, modulated blend-or-mask giving 2 + 1 = 3, and looks up the
 * member there.
 */
#include "emulator-core/gpu/span/rect_rows.hpp"

#include "emulator-core/gpu/span/group_write.hpp"

namespace corvane {

RectRowsFn rect_rows_member(TextureDepth depth, bool modulated, bool blend_or_mask, LaneBackend backend) noexcept {
    const int column = (modulated ? 2 : 0) + (blend_or_mask ? 1 : 0);
    return span_detail::backend_member<span_detail::RectMembers>(backend, depth, column);
}

}  // namespace corvane
