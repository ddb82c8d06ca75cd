// The Gouraud triangle filler compiled for AVX2: the baseline's body over
// the AVX2 lanes, with the VEX encodings. The library calls it where the
// processor has AVX2. Flattened, so that no inline helper of a shared
// header is left as an out-of-line copy compiled for AVX2.
#include "emulator-core/gpu/span/gouraud_spans_body.hpp"

#if defined(__AVX2__)
namespace corvane::span_detail {

void gouraud_spans_avx2(std::uint16_t* vram, const TriangleSetup& setup, const SpanClip& clip, BlendMode blend,
                        std::uint16_t set_mask, bool check_mask, bool dither) noexcept;

[[gnu::flatten]] void gouraud_spans_avx2(std::uint16_t* vram, const TriangleSetup& setup, const SpanClip& clip,
                                         BlendMode blend, std::uint16_t set_mask, bool check_mask,
                                         bool dither) noexcept {
    if (dither) {
        gouraud_spans<Avx2Lanes, true>(vram, setup, clip, blend, set_mask, check_mask);
    } else {
        gouraud_spans<Avx2Lanes, false>(vram, setup, clip, blend, set_mask, check_mask);
    }
}

}  // namespace corvane::span_detail
#endif
