// The triangle set-up compiled for AVX2 (and so SSE4.1): the same body as
// the baseline build, with the VEX encodings and one-instruction 32-bit lane
// products. The library calls it where the processor has AVX2.
#include "emulator-core/gpu/raster/triangle_setup.hpp"

#if defined(__AVX2__)
#define CORVANE_SETUP_ENTRY [[gnu::flatten]]
#include "emulator-core/gpu/raster/triangle_setup_body.hpp"
#undef CORVANE_SETUP_ENTRY

namespace corvane::setup_avx2 {

bool prepare_triangle(std::array<TriangleVertex, 3>& vertices, bool reject_degenerate, TriangleSetup& out) noexcept {
    return prepare_triangle_here(vertices, reject_degenerate, out);
}
bool prepare_bounded_triangle(std::array<TriangleVertex, 3>& vertices, bool reject_degenerate,
                              TriangleSetup& out) noexcept {
    return prepare_bounded_triangle_here(vertices, reject_degenerate, out);
}

}  // namespace corvane::setup_avx2
#endif
