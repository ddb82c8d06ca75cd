/*
 * Routes each triangle set-up to the baseline build or, where it was compiled in and the processor
 * supports it, the AVX2 build. The processor is asked on each call before any AVX2 code is
 * entered, and the vertices and output record pass straight through to the chosen build. The
 * optional-returning form wraps the in-place one, while prepare_triangle_with lets the caller name
 * the build.
 */
#include "emulator-core/gpu/raster/triangle_setup.hpp"
#include "emulator-core/gpu/span/lanes.hpp"

#define CORVANE_SETUP_ENTRY
#include "emulator-core/gpu/raster/triangle_setup_body.hpp"
#undef CORVANE_SETUP_ENTRY

namespace corvane {

#if CORVANE_SPAN_AVX2
namespace setup_avx2 {
bool prepare_triangle(std::array<TriangleVertex, 3>& vertices, bool reject_degenerate, TriangleSetup& out) noexcept;
bool prepare_bounded_triangle(std::array<TriangleVertex, 3>& vertices, bool reject_degenerate,
                              TriangleSetup& out) noexcept;
}
#endif

std::optional<TriangleSetup> prepare_triangle(std::array<TriangleVertex, 3>& vertices,
                                              bool reject_degenerate) noexcept {
    // The record starts uninitialised and is handed on only after a true result.
    TriangleSetup s;
    if (!prepare_triangle(vertices, reject_degenerate, s)) {
        return std::nullopt;
    }
    return s;
}

bool triangle_setup_build_available(LaneBackend build) noexcept {
#if CORVANE_SPAN_AVX2
    // Only a request for AVX2 can be unavailable; any other name has the baseline to run.
    return build != LaneBackend::Avx2 || cpu_has_avx2();
#else
    return build != LaneBackend::Avx2;
#endif
}

bool prepare_triangle(std::array<TriangleVertex, 3>& vertices, bool reject_degenerate, TriangleSetup& s) noexcept {
#if CORVANE_SPAN_AVX2
    if (cpu_has_avx2()) {
        return setup_avx2::prepare_triangle(vertices, reject_degenerate, s);
    }
#endif
    return prepare_triangle_here(vertices, reject_degenerate, s);
}

bool prepare_bounded_triangle(std::array<TriangleVertex, 3>& vertices, bool reject_degenerate,
                              TriangleSetup& s) noexcept {
#if CORVANE_SPAN_AVX2
    if (cpu_has_avx2()) {
        return setup_avx2::prepare_bounded_triangle(vertices, reject_degenerate, s);
    }
#endif
    return prepare_bounded_triangle_here(vertices, reject_degenerate, s);
}

bool prepare_triangle_with(LaneBackend build, bool bounded, std::array<TriangleVertex, 3>& vertices,
                           bool reject_degenerate, TriangleSetup& s) noexcept {
#if CORVANE_SPAN_AVX2
    // Native is resolved first so that the test below sees a concrete build. Asking for Avx2 on a
    // processor without it falls through to the baseline, so callers should check
    // triangle_setup_build_available first when they need that build.
    if (build == LaneBackend::Native) {
        build = cpu_has_avx2() ? LaneBackend::Avx2 : LaneBackend::Sse2;
    }
    if (build == LaneBackend::Avx2 && cpu_has_avx2()) {
        return bounded ? setup_avx2::prepare_bounded_triangle(vertices, reject_degenerate, s)
                       : setup_avx2::prepare_triangle(vertices, reject_degenerate, s);
    }
#else
    (void)build;
#endif
    return bounded ? prepare_bounded_triangle_here(vertices, reject_degenerate, s)
                   : prepare_triangle_here(vertices, reject_degenerate, s);
}

}  // namespace corvane
