/*
 * Picks a textured triangle filler by turning run-time backend, depth and shading into template
 * arguments through nested switches. The native choices are made once, during static
 * initialisation, and kept in a table that the header's inline lookup loads from. That table reads
 * the processor flag, so the flag has to be initialised first.
 */
#include "emulator-core/gpu/span/textured_spans.hpp"

#include <cstddef>

namespace corvane {
namespace {

using span_detail::TexturedMembers;

template <class L, TextureDepth D>
TexturedSpansFn member_of(ShadeMode shade, int index) noexcept {
    switch (shade) {
        case ShadeMode::Raw:
            return TexturedMembers<L, D, ShadeMode::Raw>::of(index);
        case ShadeMode::Flat:
            return TexturedMembers<L, D, ShadeMode::Flat>::of(index);
        case ShadeMode::Gouraud:
            break;
    }
    // Gouraud sits after the switch, so every path returns a member.
    return TexturedMembers<L, D, ShadeMode::Gouraud>::of(index);
}

// Reserved reads as Direct15.
template <class L>
TexturedSpansFn member_of(TextureDepth depth, ShadeMode shade, int index) noexcept {
    switch (depth) {
        case TextureDepth::Clut4:
            return member_of<L, TextureDepth::Clut4>(shade, index);
        case TextureDepth::Clut8:
            return member_of<L, TextureDepth::Clut8>(shade, index);
        case TextureDepth::Direct15:
        case TextureDepth::Reserved:
            break;
    }
    return member_of<L, TextureDepth::Direct15>(shade, index);
}

}  // namespace

#if CORVANE_SPAN_AVX2
// Read once while the program starts, so a draw tests a plain flag.
const bool span_detail::kCpuHasAvx2 = [] {
    // Static initialisers can run early, so the compiler's processor data is filled in before it
    // is queried.
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}();
#endif

namespace span_detail {
// Built after span_detail::kCpuHasAvx2 (above, in this file).
const NativeTexturedMembers kNativeTexturedMembers = [] {
    NativeTexturedMembers t{};
    for (int d = 0; d < 4; ++d) {
        for (int s = 0; s < 3; ++s) {
            for (int i = 0; i < 4; ++i) {
                const auto depth = static_cast<TextureDepth>(d);
                const auto shade = static_cast<ShadeMode>(s);
                // This layout must match the index in native_textured_spans_member: d = 1, s = 2,
                // i = 3 lands in slot 12 + 8 + 3 = 23.
                TexturedSpansFn& f = t[static_cast<std::size_t>(d * 12 + s * 4 + i)];
#if CORVANE_SPAN_AVX2
                if (cpu_has_avx2()) {
                    f = member_of<Avx2Lanes>(depth, shade, i);
                    continue;
                }
#endif
                f = member_of<NativeLanes>(depth, shade, i);
            }
        }
    }
    return t;
}();
}  // namespace span_detail

bool textured_spans_backend_available(LaneBackend backend) noexcept {
    switch (backend) {
        case LaneBackend::Native:
        case LaneBackend::Scalar:
            return true;
        case LaneBackend::Sse2:
#if defined(__SSE2__)
            return true;
#else
            return false;
#endif
        case LaneBackend::Avx2:
            break;
    }
#if CORVANE_SPAN_AVX2
    return cpu_has_avx2();
#else
    return false;
#endif
}

TexturedSpansFn textured_spans_member(TextureDepth depth, ShadeMode shade, bool dither, bool read_modify_write,
                                      LaneBackend backend) noexcept {
    // Raw drops the dither bit: with dither and read-modify-write both set, Raw gives 1 where Flat
    // gives 3.
    const int index = (shade != ShadeMode::Raw && dither ? 2 : 0) + (read_modify_write ? 1 : 0);
    switch (backend) {
        case LaneBackend::Scalar:
            return member_of<ScalarLanes>(depth, shade, index);
        case LaneBackend::Native:
        case LaneBackend::Avx2:
#if CORVANE_SPAN_AVX2
            if (cpu_has_avx2()) {
                return member_of<Avx2Lanes>(depth, shade, index);
            }
#endif
            // Without AVX2, Native and Avx2 leave the switch here and share the NativeLanes member
            // below with Sse2.
            break;
        case LaneBackend::Sse2:
            break;
    }
    return member_of<NativeLanes>(depth, shade, index);
}

}  // namespace corvane
