#pragma once
// Writing one group of up to eight consecutive pixels of a row, for the
// grouped fillers. A group that lies wholly inside VRAM is one eight-word
// read-modify-write whose untouched lanes get their old value back; the one
// group that could pass the last VRAM word (row 511 from column 1017) goes
// lane by lane with wrapped indices and touches only the span's lanes.
// Internal to the span fillers.

#include <array>
#include <bit>
#include <cstdint>
#include <cstddef>
#include <cstring>
#include <type_traits>
#include <utility>

#if defined(__AVX2__)
#include <immintrin.h>
#endif

#include "emulator-core/gpu/raster/triangle_setup.hpp"
#include "emulator-core/gpu/span/lane_pixel.hpp"
#include "emulator-core/gpu/span/pixel.hpp"

namespace corvane::span_detail {

[[nodiscard]] CORVANE_GROUP_INLINE bool group_inside(std::uint32_t index) noexcept { return index + 8 <= kVramWords; }

// Texel (u, v) (0-255) of a depth known at build time, windowed or not.
template <TextureDepth D, bool Windowed>
[[nodiscard]] CORVANE_GROUP_INLINE std::uint16_t texel_at(const TextureParams& t, const std::uint16_t* clut,
                                                          const std::uint16_t* vram, std::uint32_t u,
                                                          std::uint32_t v) noexcept {
    if constexpr (Windowed) {
        apply_window(t, u, v);
    }
    return fetch_texel(D, t, clut, vram, u, v);
}

// How a filler reads its page. A page that stays left of column 1024 and
// above row 512 (every page but the last few columns) needs no wrapping,
// so its texels are read from the page's first word without masks.
struct PageReader {
    const TextureParams* texture;
    const std::uint16_t* clut;
    const std::uint16_t* vram;
    const std::uint16_t* origin;  // the page's first word
    unsigned mode;                // bit 0: windowed, bit 1: wraps
};

[[nodiscard]] inline PageReader page_reader(TextureDepth depth, const TextureParams& t, const std::uint16_t* clut,
                                            const std::uint16_t* vram) noexcept {
    const std::uint32_t width = depth == TextureDepth::Clut4 ? 64 : depth == TextureDepth::Clut8 ? 128 : 256;
    const bool wraps = t.page_x + width > kVramWidth || t.page_y + 256 > kVramHeight;
    return PageReader{&t, clut, vram, vram + (wraps ? 0 : t.page_y * kVramWidth + t.page_x),
                      (t.windowed ? 1u : 0u) | (wraps ? 2u : 0u)};
}

// Member `column` for `depth` of a filler whose members for one lane
// backend and depth are Members<L, D>::of(column); Reserved reads as
// Direct15. The members are compiled in files of their own (see
// emulator-core/CMakeLists.txt), so a caller sees only the declaration.
template <template <class, TextureDepth> class Members, class L>
[[nodiscard]] auto table_member(TextureDepth depth, int column) noexcept {
    switch (depth) {
        case TextureDepth::Clut4:
            return Members<L, TextureDepth::Clut4>::of(column);
        case TextureDepth::Clut8:
            return Members<L, TextureDepth::Clut8>::of(column);
        case TextureDepth::Direct15:
        case TextureDepth::Reserved:
            break;
    }
    return Members<L, TextureDepth::Direct15>::of(column);
}

// The same for a backend: Scalar gives the scalar twin, Sse2 the SSE2
// build, Native and Avx2 the AVX2 build where the processor has AVX2 and
// the baseline build otherwise.
template <template <class, TextureDepth> class Members>
[[nodiscard]] auto backend_member(LaneBackend backend, TextureDepth depth, int column) noexcept {
    switch (backend) {
        case LaneBackend::Scalar:
            return table_member<Members, ScalarLanes>(depth, column);
        case LaneBackend::Native:
        case LaneBackend::Avx2:
#if CORVANE_SPAN_AVX2
            if (cpu_has_avx2()) {
                return table_member<Members, Avx2Lanes>(depth, column);
            }
#endif
            break;
        case LaneBackend::Sse2:
            break;
    }
    return table_member<Members, NativeLanes>(depth, column);
}

// All-ones in lanes 0..n-1, zero from n on.
struct LaneMasks {
    std::uint16_t lanes[9][8];
};
[[nodiscard]] constexpr LaneMasks make_lane_masks() noexcept {
    LaneMasks m{};
    for (int n = 0; n <= 8; ++n)
        for (int k = 0; k < 8; ++k) m.lanes[n][k] = k < n ? 0xFFFF : 0;
    return m;
}
inline constexpr LaneMasks kLaneMasks = make_lane_masks();

// The texels of the first n lanes, next() called once per lane in order;
// lanes from n on are transparent. All eight lanes are read, whatever n:
// texel reads have no effect and wrap inside VRAM, and a fixed count keeps
// the loop free of branches that short spans would mispredict. The lanes
// are inserted into the vector directly: storing them one by one and
// loading them as a vector would stall on store forwarding.
template <class L, class Next>
[[nodiscard]] CORVANE_GROUP_INLINE typename L::V16 gather(int n, Next&& next) noexcept {
    // Spelled out: the calls must stay in lane order, and the compiler does
    // not unroll a counted loop of variable shifts here.
    const std::uint16_t t0 = next();
    const std::uint16_t t1 = next();
    const std::uint16_t t2 = next();
    const std::uint16_t t3 = next();
    const std::uint16_t t4 = next();
    const std::uint16_t t5 = next();
    const std::uint16_t t6 = next();
    const std::uint16_t t7 = next();
    return L::band(L::from_words(t0, t1, t2, t3, t4, t5, t6, t7), L::load(kLaneMasks.lanes[n]));
}

// The same for at most four lanes: four reads.
template <class L, class Next>
[[nodiscard]] CORVANE_GROUP_INLINE typename L::V16 gather4(int n, Next&& next) noexcept {
    const std::uint16_t t0 = next();
    const std::uint16_t t1 = next();
    const std::uint16_t t2 = next();
    const std::uint16_t t3 = next();
    return L::band(L::from_words(t0, t1, t2, t3, 0, 0, 0, 0), L::load(kLaneMasks.lanes[n]));
}

// A 4-bit page's sixteen palette entries split into low and high bytes,
// for the AVX2 lanes' byte-shuffle look-ups; fixed per primitive (the
// palette is the GPU's palette cache, which drawing never writes).
struct SplitPalette {
    alignas(16) std::uint8_t low[16];
    alignas(16) std::uint8_t high[16];
};
struct NoSplitPalette {};
template <class L>
using SplitPaletteOf = std::conditional_t<L::kAvx2, SplitPalette, NoSplitPalette>;
// The split palette of a 4-bit page for the AVX2 lanes; nothing otherwise.
template <class L, TextureDepth D>
[[nodiscard]] CORVANE_GROUP_INLINE SplitPaletteOf<L> split_palette(const std::uint16_t* clut) noexcept {
    SplitPaletteOf<L> p{};
#if defined(__AVX2__)
    if constexpr (L::kAvx2 && D == TextureDepth::Clut4) {
        const __m128i c0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(clut));
        const __m128i c1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(clut + 8));
        const __m128i low = _mm_set1_epi16(0xFF);
        _mm_store_si128(reinterpret_cast<__m128i*>(p.low),
                        _mm_packus_epi16(_mm_and_si128(c0, low), _mm_and_si128(c1, low)));
        _mm_store_si128(reinterpret_cast<__m128i*>(p.high),
                        _mm_packus_epi16(_mm_srli_epi16(c0, 8), _mm_srli_epi16(c1, 8)));
    }
#endif
    static_cast<void>(clut);
    return p;
}

#if defined(__AVX2__)
// Eight texel indices (bytes 0-7 of index, each 0-15) looked up in a split
// palette with byte shuffles: the texels as eight 16-bit lanes.
[[nodiscard]] CORVANE_GROUP_INLINE __m128i split_lookup(__m128i index, const SplitPalette& p) noexcept {
    const __m128i low = _mm_shuffle_epi8(_mm_load_si128(reinterpret_cast<const __m128i*>(p.low)), index);
    const __m128i high = _mm_shuffle_epi8(_mm_load_si128(reinterpret_cast<const __m128i*>(p.high)), index);
    return _mm_unpacklo_epi8(low, high);
}
#endif

// The eight texels from column u0 of a texel row read forwards one texel
// per pixel lie in one run of the page that neither wraps at column 256 of
// the page nor at VRAM column 1024 (most groups of an unmirrored sprite or
// of a screen-aligned textured quad). Both limits grow with u0, so a row's
// groups all qualify when its last does.
template <TextureDepth D>
[[nodiscard]] CORVANE_GROUP_INLINE bool run_fits(std::uint32_t u0, const TextureParams& t) noexcept {
    if constexpr (std::endian::native != std::endian::little) {
        return false;
    } else if constexpr (D == TextureDepth::Clut4) {
        return u0 + 8 <= 256 && t.page_x + (u0 >> 2) + 4 <= kVramWidth;
    } else if constexpr (D == TextureDepth::Clut8) {
        return u0 + 8 <= 256 && t.page_x + (u0 >> 1) + 6 <= kVramWidth;
    } else {
        return u0 + 8 <= 256 && t.page_x + u0 + 8 <= kVramWidth;
    }
}

// The texels of such a run: its words are read once, a 4-bit texel's four
// words as one 64-bit value whose nibbles are the texels in order (looked
// up in the split palette with byte shuffles by the AVX2 lanes), an 8-bit
// one's as two. Lanes from n on are transparent.
template <class L, TextureDepth D>
[[nodiscard]] CORVANE_GROUP_INLINE typename L::V16 run_group_read(int n, std::uint32_t u0, const TextureParams& t,
                                                                  const std::uint16_t* row, const std::uint16_t* clut,
                                                                  const SplitPaletteOf<L>& palette) noexcept {
    const auto words = [&](std::uint32_t first) CORVANE_LAMBDA_INLINE {
        std::uint64_t q;
        std::memcpy(&q, row + first, sizeof q);
        return q;
    };
    const auto nibble = [&](std::uint64_t q, int k) CORVANE_LAMBDA_INLINE { return clut[(q >> (4 * k)) & 0xF]; };
    const auto byte = [&](std::uint64_t q, int k) CORVANE_LAMBDA_INLINE { return clut[(q >> (8 * k)) & 0xFF]; };
    static_cast<void>(palette);
    if constexpr (D == TextureDepth::Clut4) {
        // Texels u0 .. u0 + 7 are nibbles (u0 & 3) .. (u0 & 3) + 7 from the
        // word of u0: within four words.
        const std::uint64_t q = words(t.page_x + (u0 >> 2)) >> (4 * (u0 & 3));
#if defined(__AVX2__)
        if constexpr (L::kAvx2) {
            // The eight nibbles spread to bytes 0-7 in order, then looked up
            // with byte shuffles.
            const __m128i x = _mm_cvtsi32_si128(static_cast<int>(static_cast<std::uint32_t>(q)));
            const __m128i nibble_mask = _mm_set1_epi8(0x0F);
            const __m128i index =
                _mm_unpacklo_epi8(_mm_and_si128(x, nibble_mask), _mm_and_si128(_mm_srli_epi16(x, 4), nibble_mask));
            return L::band(split_lookup(index, palette), L::load(kLaneMasks.lanes[n]));
        }
#endif
        return L::band(L::from_words(nibble(q, 0), nibble(q, 1), nibble(q, 2), nibble(q, 3), nibble(q, 4),
                                     nibble(q, 5), nibble(q, 6), nibble(q, 7)),
                       L::load(kLaneMasks.lanes[n]));
    } else if constexpr (D == TextureDepth::Clut8) {
        // Bytes (u0 & 1) .. (u0 & 1) + 3 from the word of u0, the next four
        // from two words on: within six words.
        const std::uint32_t first = t.page_x + (u0 >> 1);
        const std::uint32_t skip = 8 * (u0 & 1);
        const std::uint64_t lo = words(first) >> skip;
        const std::uint64_t hi = words(first + 2) >> skip;
        return L::band(L::from_words(byte(lo, 0), byte(lo, 1), byte(lo, 2), byte(lo, 3), byte(hi, 0), byte(hi, 1),
                                     byte(hi, 2), byte(hi, 3)),
                       L::load(kLaneMasks.lanes[n]));
    } else {
        return L::band(L::load(row + t.page_x + u0), L::load(kLaneMasks.lanes[n]));
    }
}

// The run's texels when it qualifies; false for a group that does not.
template <class L, TextureDepth D>
CORVANE_GROUP_INLINE bool run_group_direct(int n, std::uint32_t u0, const TextureParams& t, const std::uint16_t* row,
                                           const std::uint16_t* clut, const SplitPaletteOf<L>& palette,
                                           typename L::V16& out) noexcept {
    if (!run_fits<D>(u0, t)) {
        return false;
    }
    out = run_group_read<L, D>(n, u0, t, row, clut, palette);
    return true;
}

// One texel at (u, v) in 8.24, then (u, v) stepped: the path of pages that
// wrap, with every address masked.
template <TextureDepth D, bool Windowed>
[[nodiscard]] CORVANE_GROUP_INLINE std::uint16_t wrapped_texel(const PageReader& r, std::uint32_t& u, std::uint32_t& v,
                                                               std::uint32_t su, std::uint32_t sv) noexcept {
    const std::uint16_t t = texel_at<D, Windowed>(*r.texture, r.clut, r.vram, u >> 24, v >> 24);
    u += su;
    v += sv;
    return t;
}


// The AVX2 lanes' u and v steps of each of a group's eight lanes.
struct Avx2Tables {
    alignas(32) std::uint32_t u_steps[8];
    alignas(32) std::uint32_t v_steps[8];
};
struct NoAvx2Tables {};

// Per-lane steps of u and v within a group (0..3 steps, then four more),
// and the split palette of a 4-bit page for the AVX2 lanes.
template <class L>
struct UvRamps {
    typename L::V32 u_first, u_half, v_first, v_half;
    std::conditional_t<L::kAvx2, Avx2Tables, NoAvx2Tables> avx2;
    SplitPaletteOf<L> palette;
};
// Sets the steps, keeping the palette.
template <class L>
CORVANE_GROUP_INLINE void set_uv_steps(UvRamps<L>& r, std::uint32_t su, std::uint32_t sv) noexcept {
    r.u_first = L::ramp32(0, su);
    r.u_half = L::splat32(4 * su);
    r.v_first = L::ramp32(0, sv);
    r.v_half = L::splat32(4 * sv);
    if constexpr (L::kAvx2) {
        for (std::uint32_t k = 0; k < 8; ++k) {
            r.avx2.u_steps[k] = k * su;
            r.avx2.v_steps[k] = k * sv;
        }
    }
}
template <class L>
[[nodiscard]] CORVANE_GROUP_INLINE UvRamps<L> uv_ramps(std::uint32_t su, std::uint32_t sv) noexcept {
    UvRamps<L> r;
    set_uv_steps<L>(r, su, sv);
    r.palette = SplitPaletteOf<L>{};
    return r;
}
// The palette of a 4-bit page for the AVX2 lanes; nothing otherwise.
template <class L, TextureDepth D>
CORVANE_GROUP_INLINE void load_avx2_palette(UvRamps<L>& r, const std::uint16_t* clut) noexcept {
    r.palette = split_palette<L, D>(clut);
}


#if defined(__AVX2__)
// Eight lanes' texel coordinates (0-255) from (u, v) in 8.24, through the
// texture window when it is on.
template <bool Windowed>
CORVANE_GROUP_INLINE void texel_coords_avx2(__m256i u, __m256i v, const PageReader& r, __m256i& uu,
                                            __m256i& vv) noexcept {
    uu = _mm256_srli_epi32(u, 24);
    vv = _mm256_srli_epi32(v, 24);
    if constexpr (Windowed) {
        const TextureParams& t = *r.texture;
        uu = _mm256_or_si256(_mm256_and_si256(uu, _mm256_set1_epi32(static_cast<int>(t.u_and_mask))),
                             _mm256_set1_epi32(static_cast<int>(t.u_or_value)));
        vv = _mm256_or_si256(_mm256_and_si256(vv, _mm256_set1_epi32(static_cast<int>(t.v_and_mask))),
                             _mm256_set1_epi32(static_cast<int>(t.v_or_value)));
    }
}

// Each of eight lanes' bytes of the page, read on its own (gathers were
// slower): byte u / 2 (4-bit) or u (8-bit) of row v, rows of 2048 bytes
// from the page's first word.
template <int TexelsPerByte>
[[nodiscard]] CORVANE_GROUP_INLINE std::array<std::uint32_t, 8> texel_bytes_avx2(__m256i uu, __m256i vv,
                                                                                  const PageReader& r) noexcept {
    const __m256i at = _mm256_add_epi32(_mm256_slli_epi32(vv, 11), TexelsPerByte == 2 ? _mm256_srli_epi32(uu, 1) : uu);
    const __m128i at_lo = _mm256_castsi256_si128(at);
    const __m128i at_hi = _mm256_extracti128_si256(at, 1);
    const auto* o = reinterpret_cast<const std::uint8_t*>(r.origin);
    const auto at_lane = [](__m128i x, int k) CORVANE_LAMBDA_INLINE {
        return static_cast<std::uint32_t>(k == 0 ? _mm_cvtsi128_si32(x) : k == 1 ? _mm_extract_epi32(x, 1)
                                                                     : k == 2 ? _mm_extract_epi32(x, 2)
                                                                              : _mm_extract_epi32(x, 3));
    };
    return {o[at_lane(at_lo, 0)], o[at_lane(at_lo, 1)], o[at_lane(at_lo, 2)], o[at_lane(at_lo, 3)],
            o[at_lane(at_hi, 0)], o[at_lane(at_hi, 1)], o[at_lane(at_hi, 2)], o[at_lane(at_hi, 3)]};
}

// The eight 4-bit texels of lanes with (u, v) in 8.24 on a page that does
// not wrap: each lane's byte put in its place, the low or high nibble kept
// as u is even or odd, and looked up in the split palette with byte
// shuffles.
template <bool Windowed>
[[nodiscard]] CORVANE_GROUP_INLINE __m128i clut4_texels_avx2(__m256i u, __m256i v, const PageReader& r,
                                                              const SplitPalette& palette) noexcept {
    __m256i uu, vv;
    texel_coords_avx2<Windowed>(u, v, r, uu, vv);
    const std::array<std::uint32_t, 8> b = texel_bytes_avx2<2>(uu, vv, r);
    __m128i bytes = _mm_cvtsi32_si128(static_cast<int>(b[0]));
    bytes = _mm_insert_epi8(bytes, static_cast<int>(b[1]), 1);
    bytes = _mm_insert_epi8(bytes, static_cast<int>(b[2]), 2);
    bytes = _mm_insert_epi8(bytes, static_cast<int>(b[3]), 3);
    bytes = _mm_insert_epi8(bytes, static_cast<int>(b[4]), 4);
    bytes = _mm_insert_epi8(bytes, static_cast<int>(b[5]), 5);
    bytes = _mm_insert_epi8(bytes, static_cast<int>(b[6]), 6);
    bytes = _mm_insert_epi8(bytes, static_cast<int>(b[7]), 7);
    // u's bit 0 moved to the top bit of each lane's byte picks the nibble.
    const __m128i u16 = _mm_packus_epi32(_mm256_castsi256_si128(uu), _mm256_extracti128_si256(uu, 1));
    const __m128i odd = _mm_slli_epi16(_mm_packus_epi16(u16, u16), 7);
    const __m128i nibble_mask = _mm_set1_epi8(0x0F);
    const __m128i index = _mm_blendv_epi8(_mm_and_si128(bytes, nibble_mask),
                                          _mm_and_si128(_mm_srli_epi16(bytes, 4), nibble_mask), odd);
    return split_lookup(index, palette);
}

// The same for eight 8-bit texels: each lane's byte is its palette index.
template <bool Windowed>
[[nodiscard]] CORVANE_GROUP_INLINE __m128i clut8_texels_avx2(__m256i u, __m256i v, const PageReader& r) noexcept {
    __m256i uu, vv;
    texel_coords_avx2<Windowed>(u, v, r, uu, vv);
    const std::array<std::uint32_t, 8> b = texel_bytes_avx2<1>(uu, vv, r);
    const std::uint16_t* c = r.clut;
    return SseLanes<true>::from_words(c[b[0]], c[b[1]], c[b[2]], c[b[3]], c[b[4]], c[b[5]], c[b[6]], c[b[7]]);
}

// The eight texels of a 4- or 8-bit page from lanes with (u, v) in 8.24
// on a page that does not wrap. (A 15-bit page's eight reads gain nothing
// from vector addresses: its lanes go the baseline's way.)
template <TextureDepth D, bool Windowed>
[[nodiscard]] CORVANE_GROUP_INLINE __m128i texels_avx2(__m256i u, __m256i v, const PageReader& r,
                                                       const SplitPalette& palette) noexcept {
    if constexpr (D == TextureDepth::Clut4) {
        return clut4_texels_avx2<Windowed>(u, v, r, palette);
    } else {
        return clut8_texels_avx2<Windowed>(u, v, r);
    }
}
#endif

// Four lanes' texel addresses on a page that does not wrap, from their u
// and v in 8.24: each lane's word offset and nibble or byte shift in one
// word, offset from bit 5 (a shift by the whole word uses its low five
// bits), so half as many lanes are taken out of the vectors.
template <class L, TextureDepth D, bool Windowed>
CORVANE_GROUP_INLINE void pack_texel_lanes(typename L::V32 uu, typename L::V32 vv, const PageReader& r,
                                           std::uint32_t* packed) noexcept {
    using V32 = typename L::V32;
    uu = L::template shr32<24>(uu);
    vv = L::template shr32<24>(vv);
    if constexpr (Windowed) {
        uu = L::or32(L::and32(uu, L::splat32(r.texture->u_and_mask)), L::splat32(r.texture->u_or_value));
        vv = L::or32(L::and32(vv, L::splat32(r.texture->v_and_mask)), L::splat32(r.texture->v_or_value));
    }
    const V32 row = L::template shl32<10>(vv);
    if constexpr (D == TextureDepth::Clut4) {
        const V32 offset = L::add32(row, L::template shr32<2>(uu));
        const V32 shift = L::template shl32<2>(L::and32(uu, L::splat32(3)));
        L::store32(packed, L::or32(L::template shl32<5>(offset), shift));
    } else if constexpr (D == TextureDepth::Clut8) {
        const V32 offset = L::add32(row, L::template shr32<1>(uu));
        const V32 shift = L::template shl32<3>(L::and32(uu, L::splat32(1)));
        L::store32(packed, L::or32(L::template shl32<5>(offset), shift));
    } else {
        L::store32(packed, L::add32(row, uu));
    }
}

// The texel at one packed address.
template <TextureDepth D>
[[nodiscard]] CORVANE_GROUP_INLINE std::uint16_t packed_texel(const PageReader& r, std::uint32_t packed) noexcept {
    if constexpr (D == TextureDepth::Clut4) {
        const std::uint32_t w = r.origin[packed >> 5];
        return r.clut[(w >> (packed & 31)) & 0xF];
    } else if constexpr (D == TextureDepth::Clut8) {
        const std::uint32_t w = r.origin[packed >> 5];
        return r.clut[(w >> (packed & 31)) & 0xFF];
    } else {
        return r.origin[packed];
    }
}

// The texels of a page that does not wrap. The lanes' addresses are
// computed as vectors; only the reads go lane by lane.
template <class L, TextureDepth D, bool Windowed>
[[nodiscard]] CORVANE_GROUP_INLINE typename L::V16 page_group(int n, std::uint32_t u, std::uint32_t v,
                                                              const UvRamps<L>& ramps, const PageReader& r) noexcept {
#if defined(__AVX2__)
    if constexpr (L::kAvx2 && D != TextureDepth::Direct15) {
        const auto steps = [](const std::uint32_t* s) CORVANE_LAMBDA_INLINE {
            return _mm256_load_si256(reinterpret_cast<const __m256i*>(s));
        };
        const __m256i uu = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(u)), steps(ramps.avx2.u_steps));
        const __m256i vv = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(v)), steps(ramps.avx2.v_steps));
        return L::band(texels_avx2<D, Windowed>(uu, vv, r, ramps.palette), L::load(kLaneMasks.lanes[n]));
    } else
#endif
    {
        alignas(16) std::uint32_t packed[8];
        const typename L::V32 u0 = L::add32(L::splat32(u), ramps.u_first);
        const typename L::V32 v0 = L::add32(L::splat32(v), ramps.v_first);
        pack_texel_lanes<L, D, Windowed>(u0, v0, r, packed);
        const auto texel = [&](int k) CORVANE_LAMBDA_INLINE { return packed_texel<D>(r, packed[k]); };
        if (n <= 4) {
            // Short spans are common in small triangles: half the reads.
            return L::band(L::from_words(texel(0), texel(1), texel(2), texel(3), 0, 0, 0, 0),
                           L::load(kLaneMasks.lanes[n]));
        }
        pack_texel_lanes<L, D, Windowed>(L::add32(u0, ramps.u_half), L::add32(v0, ramps.v_half), r, packed + 4);
        return L::band(L::from_words(texel(0), texel(1), texel(2), texel(3), texel(4), texel(5), texel(6), texel(7)),
                       L::load(kLaneMasks.lanes[n]));
    }
}

// All-ones in lanes 0..a-1 and 4..4+b-1 (a, b at most 4).
struct PairMasks {
    std::uint16_t lanes[5][5][8];
};
[[nodiscard]] constexpr PairMasks make_pair_masks() noexcept {
    PairMasks m{};
    for (int a = 0; a <= 4; ++a)
        for (int b = 0; b <= 4; ++b)
            for (int k = 0; k < 4; ++k) {
                m.lanes[a][b][k] = k < a ? 0xFFFF : 0;
                m.lanes[a][b][k + 4] = k < b ? 0xFFFF : 0;
            }
    return m;
}
inline constexpr PairMasks kPairMasks = make_pair_masks();

// Two short spans of a page that does not wrap in one group: na texels
// from (ua, va) in lanes 0-3 and nb from (ub, vb) in lanes 4-7 (na, nb at
// most 4); the other lanes are transparent.
template <class L, TextureDepth D, bool Windowed>
[[nodiscard]] CORVANE_GROUP_INLINE typename L::V16 page_group_pair(int na, int nb, std::uint32_t ua, std::uint32_t va,
                                                                   std::uint32_t ub, std::uint32_t vb,
                                                                   const UvRamps<L>& ramps,
                                                                   const PageReader& r) noexcept {
    alignas(16) std::uint32_t packed[8];
    pack_texel_lanes<L, D, Windowed>(L::add32(L::splat32(ua), ramps.u_first), L::add32(L::splat32(va), ramps.v_first),
                                     r, packed);
    pack_texel_lanes<L, D, Windowed>(L::add32(L::splat32(ub), ramps.u_first), L::add32(L::splat32(vb), ramps.v_first),
                                     r, packed + 4);
    const auto texel = [&](int k) CORVANE_LAMBDA_INLINE { return packed_texel<D>(r, packed[k]); };
    return L::band(L::from_words(texel(0), texel(1), texel(2), texel(3), texel(4), texel(5), texel(6), texel(7)),
                   L::load(kPairMasks.lanes[na][nb]));
}

template <class L, TextureDepth D, bool Windowed>
[[nodiscard]] CORVANE_GROUP_INLINE typename L::V16 wrapped_group(int n, std::uint32_t u, std::uint32_t v,
                                                                 std::uint32_t su, std::uint32_t sv,
                                                                 const PageReader& r) noexcept {
    return gather<L>(n, [&] { return wrapped_texel<D, Windowed>(r, u, v, su, sv); });
}

// n texels with (u, v) in 8.24 stepped by (su, sv) per pixel (ramps built
// from the same steps); lanes from n on are transparent. A page that does
// not wrap reads four lanes for n <= 4 and eight otherwise, a wrapping one
// always eight: texel reads have no effect and stay inside VRAM.
// Mode is the reader's mode, fixed by with_page_mode.
template <class L, TextureDepth D, unsigned Mode>
[[nodiscard]] CORVANE_GROUP_INLINE typename L::V16 fetch_stepped(int n, std::uint32_t u, std::uint32_t v,
                                                                 std::uint32_t su, std::uint32_t sv,
                                                                 const UvRamps<L>& ramps,
                                                                 const PageReader& r) noexcept {
    if constexpr (Mode == 0) {
        return page_group<L, D, false>(n, u, v, ramps, r);
    } else if constexpr (Mode == 1) {
        return page_group<L, D, true>(n, u, v, ramps, r);
    } else if constexpr (Mode == 2) {
        return wrapped_group<L, D, false>(n, u, v, su, sv, r);
    } else {
        return wrapped_group<L, D, true>(n, u, v, su, sv, r);
    }
}

// A row's groups of texels from (u, v) in 8.24 stepped by (su, sv) per
// pixel, eight pixels a group: fetch_stepped from a stepped pair, or, for
// the AVX2 lanes on a 4-bit page that does not wrap, from the eight lanes'
// coordinates kept as vectors and stepped by one add each.
template <class L, TextureDepth D, unsigned Mode>
struct RowTexels {
    std::uint32_t u, v, su, sv;

    CORVANE_GROUP_INLINE RowTexels(std::uint32_t u0, std::uint32_t v0, std::uint32_t su_, std::uint32_t sv_,
                                   const UvRamps<L>&) noexcept
        : u(u0), v(v0), su(su_), sv(sv_) {}
    [[nodiscard]] CORVANE_GROUP_INLINE typename L::V16 next(int n, const UvRamps<L>& ramps,
                                                            const PageReader& r) noexcept {
        const typename L::V16 t = fetch_stepped<L, D, Mode>(n, u, v, su, sv, ramps, r);
        u += 8 * su;
        v += 8 * sv;
        return t;
    }
};
#if defined(__AVX2__)
template <class L, unsigned Mode>
    requires(L::kAvx2 && Mode < 2)
struct RowTexels<L, TextureDepth::Clut4, Mode> {
    __m256i uu, vv, du, dv;

    CORVANE_GROUP_INLINE RowTexels(std::uint32_t u0, std::uint32_t v0, std::uint32_t su, std::uint32_t sv,
                                   const UvRamps<L>& ramps) noexcept
        : uu(_mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(u0)),
                              _mm256_load_si256(reinterpret_cast<const __m256i*>(ramps.avx2.u_steps)))),
          vv(_mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(v0)),
                              _mm256_load_si256(reinterpret_cast<const __m256i*>(ramps.avx2.v_steps)))),
          du(_mm256_set1_epi32(static_cast<int>(8 * su))),
          dv(_mm256_set1_epi32(static_cast<int>(8 * sv))) {}
    [[nodiscard]] CORVANE_GROUP_INLINE __m128i next(int n, const UvRamps<L>& ramps, const PageReader& r) noexcept {
        const __m128i t = L::band(clut4_texels_avx2<Mode == 1>(uu, vv, r, ramps.palette), L::load(kLaneMasks.lanes[n]));
        uu = _mm256_add_epi32(uu, du);
        vv = _mm256_add_epi32(vv, dv);
        return t;
    }
};
#endif

// Runs body(std::integral_constant<unsigned, mode>) for the reader's mode:
// the choice is made once per primitive instead of once per group.
template <class Body>
CORVANE_GROUP_INLINE void with_page_mode(const PageReader& r, Body&& body) {
    switch (r.mode) {
        case 0:
            body(std::integral_constant<unsigned, 0>{});
            return;
        case 1:
            body(std::integral_constant<unsigned, 1>{});
            return;
        case 2:
            body(std::integral_constant<unsigned, 2>{});
            return;
        default:
            body(std::integral_constant<unsigned, 3>{});
            return;
    }
}

// A colour plane's per-lane offsets within a group, fixed per triangle:
// lanes 0-3 at 0..3 steps, lanes 4-7 four steps on, eight steps per group.
template <class L>
struct PlaneRamp {
    typename L::V32 first;  // 0, s, 2s, 3s
    typename L::V32 half;   // 4s in every lane
    typename L::V32 group;  // 8s in every lane
};
template <class L>
[[nodiscard]] CORVANE_GROUP_INLINE PlaneRamp<L> plane_ramp(std::uint32_t step) noexcept {
    return PlaneRamp<L>{L::ramp32(0, step), L::splat32(4 * step), L::splat32(8 * step)};
}
// The plane's eight lanes from its value at a span's first pixel (in
// every lane).
template <class L>
CORVANE_GROUP_INLINE void start_lanes(typename L::V32 at, const PlaneRamp<L>& ramp, typename L::V32& lo,
                                      typename L::V32& hi) noexcept {
    lo = L::add32(at, ramp.first);
    hi = L::add32(lo, ramp.half);
}

// A row's Gouraud colours group by group from the three colour planes'
// values at its first pixel (in every lane): lanes 0-3 and 4-7 of each
// channel stepped by eight pixels, or, for the AVX2 lanes, each channel's
// eight lanes in one vector (steps fixed per triangle in ColourSteps8).
struct ColourSteps8 {
    alignas(32) std::uint32_t first[3][8];  // 0..7 steps
    alignas(32) std::uint32_t group[3][8];  // 8 steps in every lane
};
struct NoColourSteps8 {};
template <class L>
using ColourSteps8Of = std::conditional_t<L::kAvx2, ColourSteps8, NoColourSteps8>;
template <class L>
[[nodiscard]] CORVANE_GROUP_INLINE ColourSteps8Of<L> colour_steps8(std::uint32_t sr, std::uint32_t sg,
                                                                   std::uint32_t sb) noexcept {
    ColourSteps8Of<L> c;
#if defined(__AVX2__)
    if constexpr (L::kAvx2) {
        const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
        const auto fill = [&](int p, std::uint32_t step) CORVANE_LAMBDA_INLINE {
            const __m256i s = _mm256_set1_epi32(static_cast<int>(step));
            _mm256_store_si256(reinterpret_cast<__m256i*>(c.first[p]), _mm256_mullo_epi32(s, lanes));
            _mm256_store_si256(reinterpret_cast<__m256i*>(c.group[p]), _mm256_slli_epi32(s, 3));
        };
        fill(0, sr);
        fill(1, sg);
        fill(2, sb);
    }
#endif
    static_cast<void>(sr);
    static_cast<void>(sg);
    static_cast<void>(sb);
    return c;
}
template <class L>
struct RowColours {
    using V = typename L::V16;
    using V32 = typename L::V32;
    V32 r_lo, r_hi, g_lo, g_hi, b_lo, b_hi;

    CORVANE_GROUP_INLINE RowColours(V32 r, V32 g, V32 b, const PlaneRamp<L> (&ramps)[3],
                                    const ColourSteps8Of<L>&) noexcept {
        start_lanes<L>(r, ramps[0], r_lo, r_hi);
        start_lanes<L>(g, ramps[1], g_lo, g_hi);
        start_lanes<L>(b, ramps[2], b_lo, b_hi);
    }
    CORVANE_GROUP_INLINE void next(V& cr, V& cg, V& cb, const PlaneRamp<L> (&ramps)[3],
                                   const ColourSteps8Of<L>&) noexcept {
        cr = L::top_bytes(r_lo, r_hi);
        cg = L::top_bytes(g_lo, g_hi);
        cb = L::top_bytes(b_lo, b_hi);
        r_lo = L::add32(r_lo, ramps[0].group);
        r_hi = L::add32(r_hi, ramps[0].group);
        g_lo = L::add32(g_lo, ramps[1].group);
        g_hi = L::add32(g_hi, ramps[1].group);
        b_lo = L::add32(b_lo, ramps[2].group);
        b_hi = L::add32(b_hi, ramps[2].group);
    }
};
#if defined(__AVX2__)
template <class L>
    requires(L::kAvx2)
struct RowColours<L> {
    __m256i r, g, b;

    CORVANE_GROUP_INLINE RowColours(__m128i r0, __m128i g0, __m128i b0, const PlaneRamp<L> (&)[3],
                                    const ColourSteps8& steps) noexcept
        : r(_mm256_add_epi32(_mm256_broadcastd_epi32(r0), load(steps.first[0]))),
          g(_mm256_add_epi32(_mm256_broadcastd_epi32(g0), load(steps.first[1]))),
          b(_mm256_add_epi32(_mm256_broadcastd_epi32(b0), load(steps.first[2]))) {}
    // The colours of sixteen lanes, two groups on: each channel's two
    // groups packed together and put in order.
    CORVANE_GROUP_INLINE void next16(__m256i& cr, __m256i& cg, __m256i& cb, const ColourSteps8& steps) noexcept {
        const auto channel = [](__m256i& plane, const std::uint32_t* group) CORVANE_LAMBDA_INLINE {
            const __m256i step = load(group);
            const __m256i first = _mm256_srli_epi32(plane, 24);
            plane = _mm256_add_epi32(plane, step);
            const __m256i second = _mm256_srli_epi32(plane, 24);
            plane = _mm256_add_epi32(plane, step);
            return _mm256_permute4x64_epi64(_mm256_packs_epi32(first, second), 0xD8);
        };
        cr = channel(r, steps.group[0]);
        cg = channel(g, steps.group[1]);
        cb = channel(b, steps.group[2]);
    }
    CORVANE_GROUP_INLINE void next(__m128i& cr, __m128i& cg, __m128i& cb, const PlaneRamp<L> (&)[3],
                                   const ColourSteps8& steps) noexcept {
        // Red and green packed together ([r0-3 g0-3 | r4-7 g4-7]) and put in order.
        const __m256i rg = _mm256_permute4x64_epi64(
            _mm256_packs_epi32(_mm256_srli_epi32(r, 24), _mm256_srli_epi32(g, 24)), 0xD8);
        cr = _mm256_castsi256_si128(rg);
        cg = _mm256_extracti128_si256(rg, 1);
        const __m256i top_b = _mm256_srli_epi32(b, 24);
        cb = _mm_packs_epi32(_mm256_castsi256_si128(top_b), _mm256_extracti128_si256(top_b, 1));
        r = _mm256_add_epi32(r, load(steps.group[0]));
        g = _mm256_add_epi32(g, load(steps.group[1]));
        b = _mm256_add_epi32(b, load(steps.group[2]));
    }

private:
    static CORVANE_GROUP_INLINE __m256i load(const std::uint32_t* p) noexcept {
        return _mm256_load_si256(reinterpret_cast<const __m256i*>(p));
    }
};
#endif

// A pixel's u and v (8.24) and its colour planes' values in every lane,
// for the textured triangle members' row and pair starts.
template <class L>
struct PixelStarts {
    typename L::V32 r, g, b;
    std::uint32_t u, v;
};
#if defined(__AVX2__)
// The AVX2 lanes' starts also keep the five values as one vector (lanes 0-4:
// red, green, blue, u, v), from which a pair of short rows takes its lanes.
template <class L>
    requires(L::kAvx2)
struct PixelStarts<L> {
    __m128i r, g, b;
    std::uint32_t u, v;
    __m256i at;
};
#endif
// The five planes laid out for the AVX2 lanes, fixed per triangle:
// lane k of each table is plane k's base, x step and y step.
struct PlaneTables {
    alignas(32) std::uint32_t base[8];
    alignas(32) std::uint32_t step_x[8];
    alignas(32) std::uint32_t step_y[8];
};
struct NoPlaneTables {};
template <class L>
using PlaneTablesOf = std::conditional_t<L::kAvx2, PlaneTables, NoPlaneTables>;
// The planes' fifteen words lie in order (step x, step y, base per plane)
// at the end of the set-up, whose last four bytes are padding: the AVX2
// lanes read them as two vectors of eight and sort them into the tables
// with three permutes and blends (lanes 5-7 of each table are then
// unused values).
inline constexpr bool kPlanesReadAsTwoVectors =
    sizeof(AttributePlane) == 12 && offsetof(TriangleSetup, planes) + 16 * sizeof(std::uint32_t) <= sizeof(TriangleSetup);
template <class L>
[[nodiscard]] CORVANE_GROUP_INLINE PlaneTablesOf<L> plane_tables(const TriangleSetup& setup) noexcept {
#if defined(__AVX2__)
    if constexpr (L::kAvx2 && kPlanesReadAsTwoVectors) {
        const auto* words = reinterpret_cast<const unsigned char*>(&setup) + offsetof(TriangleSetup, planes);
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(words));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(words + 32));
        // Word 3k + j of the planes is a[3k + j] below 8, b[3k + j - 8]
        // from 8; the blend masks mark the lanes taken from b.
        const auto from = [&](__m256i in_a, __m256i in_b) CORVANE_LAMBDA_INLINE {
            return std::pair{_mm256_permutevar8x32_epi32(a, in_a), _mm256_permutevar8x32_epi32(b, in_b)};
        };
        const auto store = [](std::uint32_t* out, __m256i v) CORVANE_LAMBDA_INLINE {
            _mm256_store_si256(reinterpret_cast<__m256i*>(out), v);
        };
        PlaneTablesOf<L> t;
        const auto sx = from(_mm256_setr_epi32(0, 3, 6, 0, 0, 0, 0, 0), _mm256_setr_epi32(0, 0, 0, 1, 4, 0, 0, 0));
        const auto sy = from(_mm256_setr_epi32(1, 4, 7, 0, 0, 0, 0, 0), _mm256_setr_epi32(0, 0, 0, 2, 5, 0, 0, 0));
        const auto base = from(_mm256_setr_epi32(2, 5, 0, 0, 0, 0, 0, 0), _mm256_setr_epi32(0, 0, 0, 3, 6, 0, 0, 0));
        store(t.step_x, _mm256_blend_epi32(sx.first, sx.second, 0x18));
        store(t.step_y, _mm256_blend_epi32(sy.first, sy.second, 0x18));
        store(t.base, _mm256_blend_epi32(base.first, base.second, 0x1C));
        return t;
    }
#endif
    PlaneTablesOf<L> t{};
    if constexpr (L::kAvx2) {
        for (int k = 0; k < 5; ++k) {
            t.base[k] = setup.planes[k].base;
            t.step_x[k] = setup.planes[k].step_x;
            t.step_y[k] = setup.planes[k].step_y;
        }
    }
    static_cast<void>(setup);
    return t;
}
// The planes at (x, y): one plane at a time, or all five in one vector
// multiply for the AVX2 lanes (the same arithmetic mod 2^32).
template <class L>
[[nodiscard]] CORVANE_GROUP_INLINE PixelStarts<L> pixel_starts(const std::array<AttributePlane, 5>& planes,
                                                               const PlaneTablesOf<L>& tables, std::int32_t x,
                                                               std::int32_t y) noexcept {
#if defined(__AVX2__)
    if constexpr (L::kAvx2) {
        static_cast<void>(planes);
        const auto load = [](const std::uint32_t* p) CORVANE_LAMBDA_INLINE {
            return _mm256_load_si256(reinterpret_cast<const __m256i*>(p));
        };
        const __m256i at = _mm256_add_epi32(
            load(tables.base), _mm256_add_epi32(_mm256_mullo_epi32(load(tables.step_x), _mm256_set1_epi32(x)),
                                                _mm256_mullo_epi32(load(tables.step_y), _mm256_set1_epi32(y))));
        const __m128i low = _mm256_castsi256_si128(at);
        return PixelStarts<L>{_mm_shuffle_epi32(low, 0x00), _mm_shuffle_epi32(low, 0x55), _mm_shuffle_epi32(low, 0xAA),
                              static_cast<std::uint32_t>(_mm_extract_epi32(low, 3)),
                              static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm256_extracti128_si256(at, 1))), at};
    } else
#endif
    {
        static_cast<void>(tables);
        return PixelStarts<L>{L::splat32(planes[kPlaneRed].at(x, y)), L::splat32(planes[kPlaneGreen].at(x, y)),
                              L::splat32(planes[kPlaneBlue].at(x, y)), planes[kPlaneU].at(x, y),
                              planes[kPlaneV].at(x, y)};
    }
}

// The texels of a pair of short rows starting at sa (lanes 0-3) and sb
// (lanes 4-7): page_group_pair, or, for the AVX2 lanes on a 4- or 8-bit
// page, both rows' coordinates taken from their start vectors by two lane
// moves each.
template <class L, TextureDepth D, bool Windowed>
[[nodiscard]] CORVANE_GROUP_INLINE typename L::V16 pair_texels(int na, int nb, const PixelStarts<L>& sa,
                                                               const PixelStarts<L>& sb, const UvRamps<L>& ramps,
                                                               const PageReader& r) noexcept {
#if defined(__AVX2__)
    if constexpr (L::kAvx2 && D != TextureDepth::Direct15) {
        const __m256i low = _mm256_permute2x128_si256(sa.at, sb.at, 0x20);   // r g b u | r g b u
        const __m256i high = _mm256_permute2x128_si256(sa.at, sb.at, 0x31);  // v . . . | v . . .
        const __m256i uu = _mm256_add_epi32(_mm256_shuffle_epi32(low, 0xFF), _mm256_broadcastsi128_si256(ramps.u_first));
        const __m256i vv = _mm256_add_epi32(_mm256_shuffle_epi32(high, 0x00), _mm256_broadcastsi128_si256(ramps.v_first));
        return L::band(texels_avx2<D, Windowed>(uu, vv, r, ramps.palette), L::load(kPairMasks.lanes[na][nb]));
    } else
#endif
    {
        return page_group_pair<L, D, Windowed>(na, nb, sa.u, sa.v, sb.u, sb.v, ramps, r);
    }
}

// The Gouraud colours of a pair of short rows: lanes 0-3 from sa, 4-7 from
// sb, each channel's eight lanes in one vector for the AVX2 lanes.
template <class L>
CORVANE_GROUP_INLINE void pair_colours(const PixelStarts<L>& sa, const PixelStarts<L>& sb,
                                       const PlaneRamp<L> (&ramps)[3], typename L::V16& cr, typename L::V16& cg,
                                       typename L::V16& cb) noexcept {
#if defined(__AVX2__)
    if constexpr (L::kAvx2) {
        const __m256i low = _mm256_permute2x128_si256(sa.at, sb.at, 0x20);  // r g b u | r g b u
        const auto channel = [&](int p, __m256i lanes) CORVANE_LAMBDA_INLINE {
            return _mm256_srli_epi32(_mm256_add_epi32(lanes, _mm256_broadcastsi128_si256(ramps[p].first)), 24);
        };
        const __m256i rg = _mm256_permute4x64_epi64(
            _mm256_packs_epi32(channel(0, _mm256_shuffle_epi32(low, 0x00)), channel(1, _mm256_shuffle_epi32(low, 0x55))),
            0xD8);
        cr = _mm256_castsi256_si128(rg);
        cg = _mm256_extracti128_si256(rg, 1);
        const __m256i top_b = channel(2, _mm256_shuffle_epi32(low, 0xAA));
        cb = _mm_packs_epi32(_mm256_castsi256_si128(top_b), _mm256_extracti128_si256(top_b, 1));
        return;
    }
#endif
    const auto channel = [&](typename L::V32 at_a, typename L::V32 at_b, const PlaneRamp<L>& ramp)
                             CORVANE_LAMBDA_INLINE {
                                 return L::top_bytes(L::add32(at_a, ramp.first), L::add32(at_b, ramp.first));
                             };
    cr = channel(sa.r, sb.r, ramps[0]);
    cg = channel(sa.g, sb.g, ramps[1]);
    cb = channel(sa.b, sb.b, ramps[2]);
}

#if defined(__AVX2__)
// The Gouraud colours of a sixteen-lane pair of rows of at most eight
// pixels: lanes 0-7 from sa, 8-15 from sb, each channel in one vector.
template <class L>
    requires(L::kAvx2)
CORVANE_GROUP_INLINE void pair_colours16(const PixelStarts<L>& sa, const PixelStarts<L>& sb, const ColourSteps8& steps,
                                         __m256i& cr, __m256i& cg, __m256i& cb) noexcept {
    const auto channel = [&](int p, __m128i a, __m128i b) CORVANE_LAMBDA_INLINE {
        const __m256i first = _mm256_load_si256(reinterpret_cast<const __m256i*>(steps.first[p]));
        const __m256i lanes_a = _mm256_srli_epi32(_mm256_add_epi32(_mm256_broadcastd_epi32(a), first), 24);
        const __m256i lanes_b = _mm256_srli_epi32(_mm256_add_epi32(_mm256_broadcastd_epi32(b), first), 24);
        return _mm256_permute4x64_epi64(_mm256_packs_epi32(lanes_a, lanes_b), 0xD8);
    };
    cr = channel(0, sa.r, sb.r);
    cg = channel(1, sa.g, sb.g);
    cb = channel(2, sa.b, sb.b);
}
#endif

// Blend over the group with the mode chosen once per group.
template <class L>
[[nodiscard]] CORVANE_GROUP_INLINE typename L::V16 blend_group(BlendMode mode, typename L::V16 back,
                                                               typename L::V16 front) noexcept {
    using P = LanePixel<L>;
    switch (mode) {
        case BlendMode::Average:
            return P::blend(BlendMode::Average, back, front);
        case BlendMode::Add:
            return P::blend(BlendMode::Add, back, front);
        case BlendMode::Sub:
            return P::blend(BlendMode::Sub, back, front);
        case BlendMode::AddQuarter:
            return P::blend(BlendMode::AddQuarter, back, front);
        case BlendMode::Opaque:
            break;
    }
    return front;
}

// The pixel rules of a textured group over the old VRAM words: texels
// (0 = transparent, and 0 in lanes past the span) and their coloured
// fronts. Write-only groups skip the mask test and the blend;
// read-modify-write groups apply both as colour and check_mask ask. Lanes
// left alone get their old value back, so no lane test needs a branch.
template <class L, bool ReadModifyWrite>
[[nodiscard]] CORVANE_GROUP_INLINE typename L::V16 textured_result(typename L::V16 old, typename L::V16 texels,
                                                                   typename L::V16 front, const SpanColour& colour,
                                                                   std::uint16_t set_mask, bool check_mask) noexcept {
    using P = LanePixel<L>;
    using V = typename L::V16;
    const V opaque = L::andnot(P::is_zero(texels), L::splat(0xFFFF));
    V write = opaque;
    if constexpr (ReadModifyWrite) {
        if (check_mask) {
            write = L::andnot(P::mask_bit_set(old), write);
        }
        if (colour.semi_transparent != 0) {
            const V blended = L::band(opaque, P::mask_bit_set(texels));
            front = L::select(blended, blend_group<L>(colour.blend, old, front), front);
        }
    }
    return L::select(write, L::bor(front, L::splat(set_mask)), old);
}

// The same rules for one lane of a group that could pass the end of VRAM.
template <bool ReadModifyWrite>
CORVANE_GROUP_INLINE void write_textured_lane(std::uint16_t& pixel, std::uint16_t texel, std::uint16_t value,
                                              const SpanColour& colour, std::uint16_t set_mask,
                                              bool check_mask) noexcept {
    if (texel == 0) {
        return;
    }
    if constexpr (ReadModifyWrite) {
        if (check_mask && (pixel & kMaskBit) != 0) {
            return;
        }
        if (colour.semi_transparent != 0 && (texel & kMaskBit) != 0) {
            value = blend_pixel(colour.blend, pixel, value);
        }
    }
    pixel = static_cast<std::uint16_t>(value | set_mask);
}

// A textured group of n lanes from index.
template <class L, bool ReadModifyWrite>
CORVANE_GROUP_INLINE void write_textured_group(std::uint16_t* vram, std::uint32_t index, int n, typename L::V16 texels,
                                               typename L::V16 front, const SpanColour& colour, std::uint16_t set_mask,
                                               bool check_mask) noexcept {
    if (group_inside(index)) {
        std::uint16_t* p = vram + index;
        L::store(p, textured_result<L, ReadModifyWrite>(L::load(p), texels, front, colour, set_mask, check_mask));
        return;
    }
    alignas(16) std::uint16_t tex[8];
    alignas(16) std::uint16_t out[8];
    L::store(tex, texels);
    L::store(out, front);
    for (int k = 0; k < n; ++k) {
        write_textured_lane<ReadModifyWrite>(vram[(index + static_cast<std::uint32_t>(k)) & kVramIndexMask], tex[k],
                                             out[k], colour, set_mask, check_mask);
    }
}

// The sixteen-lane vector of a backend's long-row groups: Avx2WideLanes'
// for the AVX2 lanes; the backend's own (unused) otherwise.
template <class L>
struct WideOf {
    using type = typename L::V16;
};
#if defined(__AVX2__)
template <>
struct WideOf<Avx2Lanes> {
    using type = __m256i;
};

// All-ones in lanes 0..n-1 of sixteen, read from 16 - n on.
inline constexpr std::array<std::uint16_t, 32> kWideLaneMasks = [] {
    std::array<std::uint16_t, 32> m{};
    for (std::size_t k = 0; k < 16; ++k) m[k] = 0xFFFF;
    return m;
}();
[[nodiscard]] CORVANE_GROUP_INLINE __m256i wide_lane_mask(int n) noexcept {
    return Avx2WideLanes::load(kWideLaneMasks.data() + 16 - n);
}

// A textured group of sixteen lanes (n of them in the span, the texels of
// the others transparent) from index: one sixteen-word read-modify-write
// inside VRAM, else its two halves as eight-lane groups.
template <bool ReadModifyWrite>
CORVANE_GROUP_INLINE void write_textured_group16(std::uint16_t* vram, std::uint32_t index, int n, __m256i texels,
                                                 __m256i front, const SpanColour& colour, std::uint16_t set_mask,
                                                 bool check_mask) noexcept {
    using W = Avx2WideLanes;
    if (index + 16 <= kVramWords) {
        std::uint16_t* p = vram + index;
        W::store(p, textured_result<W, ReadModifyWrite>(W::load(p), texels, front, colour, set_mask, check_mask));
        return;
    }
    write_textured_group<Avx2Lanes, ReadModifyWrite>(vram, index, n < 8 ? n : 8, W::low(texels), W::low(front),
                                                     colour, set_mask, check_mask);
    if (n > 8) {
        write_textured_group<Avx2Lanes, ReadModifyWrite>(vram, index + 8, n - 8, W::high(texels), W::high(front),
                                                         colour, set_mask, check_mask);
    }
}

// A paired textured group of sixteen lanes: lanes 0-7 from index_a (na of
// them in its span), lanes 8-15 from index_b (nb), two rows, so the halves
// never meet. Inside VRAM each half is one eight-word read-modify-write;
// otherwise the halves go as eight-lane groups.
template <bool ReadModifyWrite>
CORVANE_GROUP_INLINE void write_textured_pair16(std::uint16_t* vram, std::uint32_t index_a, int na,
                                                std::uint32_t index_b, int nb, __m256i texels, __m256i front,
                                                const SpanColour& colour, std::uint16_t set_mask,
                                                bool check_mask) noexcept {
    using W = Avx2WideLanes;
    if (index_a + 8 <= kVramWords && index_b + 8 <= kVramWords) {
        const __m256i old = W::join(Avx2Lanes::load(vram + index_a), Avx2Lanes::load(vram + index_b));
        const __m256i out = textured_result<W, ReadModifyWrite>(old, texels, front, colour, set_mask, check_mask);
        Avx2Lanes::store(vram + index_a, W::low(out));
        Avx2Lanes::store(vram + index_b, W::high(out));
        return;
    }
    write_textured_group<Avx2Lanes, ReadModifyWrite>(vram, index_a, na, W::low(texels), W::low(front), colour,
                                                     set_mask, check_mask);
    write_textured_group<Avx2Lanes, ReadModifyWrite>(vram, index_b, nb, W::high(texels), W::high(front), colour,
                                                     set_mask, check_mask);
}

#endif

// A paired textured group: lanes 0-3 from index_a, lanes 4-7 from index_b
// (two rows, so the halves never meet). Inside VRAM each half is one
// four-word read-modify-write; a half that could pass the last VRAM word
// goes lane by lane with wrapped indices, its lanes past the span being
// transparent.
template <class L, bool ReadModifyWrite>
CORVANE_GROUP_INLINE void write_textured_pair(std::uint16_t* vram, std::uint32_t index_a, std::uint32_t index_b,
                                              typename L::V16 texels, typename L::V16 front, const SpanColour& colour,
                                              std::uint16_t set_mask, bool check_mask) noexcept {
    if (index_a + 4 <= kVramWords && index_b + 4 <= kVramWords) {
        const typename L::V16 old = L::join_low(L::load4(vram + index_a), L::load4(vram + index_b));
        const typename L::V16 out =
            textured_result<L, ReadModifyWrite>(old, texels, front, colour, set_mask, check_mask);
        L::store_low4(vram + index_a, out);
        L::store_high4(vram + index_b, out);
        return;
    }
    alignas(16) std::uint16_t tex[8];
    alignas(16) std::uint16_t out[8];
    L::store(tex, texels);
    L::store(out, front);
    for (int k = 0; k < 8; ++k) {
        const std::uint32_t index =
            k < 4 ? index_a + static_cast<std::uint32_t>(k) : index_b + static_cast<std::uint32_t>(k - 4);
        write_textured_lane<ReadModifyWrite>(vram[index & kVramIndexMask], tex[k], out[k], colour, set_mask,
                                             check_mask);
    }
}

// An untextured group of n lanes: every lane is written, blended when the
// mode is not Opaque, unless check_mask protects it. Inside VRAM a short
// group is one masked read-modify-write that gives the lanes past the span
// their old value back.
template <class L>
CORVANE_GROUP_INLINE void write_untextured_group(std::uint16_t* vram, std::uint32_t index, int n, typename L::V16 front,
                                                 BlendMode mode, std::uint16_t set_mask, bool check_mask) noexcept {
    using P = LanePixel<L>;
    using V = typename L::V16;
    if (group_inside(index)) {
        std::uint16_t* p = vram + index;
        const V old = L::load(p);
        V keep = L::andnot(L::load(kLaneMasks.lanes[n]), L::splat(0xFFFF));
        if (check_mask) {
            keep = L::bor(keep, P::mask_bit_set(old));
        }
        L::store(p, L::select(keep, old, L::bor(blend_group<L>(mode, old, front), L::splat(set_mask))));
        return;
    }
    alignas(16) std::uint16_t col[8];
    L::store(col, front);
    for (int k = 0; k < n; ++k) {
        std::uint16_t& pixel = vram[(index + static_cast<std::uint32_t>(k)) & kVramIndexMask];
        if (check_mask && (pixel & kMaskBit) != 0) {
            continue;
        }
        pixel = static_cast<std::uint16_t>(blend_pixel(mode, pixel, col[k]) | set_mask);
    }
}

// A paired untextured group: na lanes from index_a in lanes 0-3 and nb
// from index_b in lanes 4-7 (two rows, so the halves never meet), under
// the rules of write_untextured_group; write_only groups (opaque, no mask
// test) only store. Inside VRAM each half is one four-word
// read-modify-write; otherwise the lanes go one by one with wrapped indices.
template <class L>
CORVANE_GROUP_INLINE void write_untextured_pair(std::uint16_t* vram, std::uint32_t index_a, int na,
                                                std::uint32_t index_b, int nb, typename L::V16 front, BlendMode mode,
                                                std::uint16_t set_mask, bool check_mask, bool write_only) noexcept {
    using P = LanePixel<L>;
    using V = typename L::V16;
    if (index_a + 4 <= kVramWords && index_b + 4 <= kVramWords) {
        const V old = L::join_low(L::load4(vram + index_a), L::load4(vram + index_b));
        V keep = L::andnot(L::load(kPairMasks.lanes[na][nb]), L::splat(0xFFFF));
        V value = front;
        if (!write_only) {
            if (check_mask) {
                keep = L::bor(keep, P::mask_bit_set(old));
            }
            value = blend_group<L>(mode, old, front);
        }
        const V out = L::select(keep, old, L::bor(value, L::splat(set_mask)));
        L::store_low4(vram + index_a, out);
        L::store_high4(vram + index_b, out);
        return;
    }
    alignas(16) std::uint16_t col[8];
    L::store(col, front);
    for (int k = 0; k < 8; ++k) {
        if (k < 4 ? k >= na : k - 4 >= nb) {
            continue;
        }
        const std::uint32_t index =
            k < 4 ? index_a + static_cast<std::uint32_t>(k) : index_b + static_cast<std::uint32_t>(k - 4);
        std::uint16_t& pixel = vram[index & kVramIndexMask];
        if (check_mask && (pixel & kMaskBit) != 0) {
            continue;
        }
        pixel = static_cast<std::uint16_t>(blend_pixel(mode, pixel, col[k]) | set_mask);
    }
}

// Opaque untextured group without the mask test.
template <class L>
CORVANE_GROUP_INLINE void store_untextured_group(std::uint16_t* vram, std::uint32_t index, int n,
                                                 typename L::V16 value) noexcept {
    if (group_inside(index)) {
        std::uint16_t* p = vram + index;
        L::store(p, n == 8 ? value : L::select(L::load(kLaneMasks.lanes[n]), value, L::load(p)));
        return;
    }
    alignas(16) std::uint16_t col[8];
    L::store(col, value);
    for (int k = 0; k < n; ++k) {
        vram[(index + static_cast<std::uint32_t>(k)) & kVramIndexMask] = col[k];
    }
}

#if defined(__AVX2__)
// Sixteen untextured lanes over their old words under the rules of
// write_untextured_group, the lanes in keep (and, with check_mask, those
// whose old word has the mask bit) given their old value back; write_only
// groups (opaque, no mask test) take front as it is.
CORVANE_GROUP_INLINE __m256i untextured_result16(__m256i old, __m256i keep, __m256i front, BlendMode mode,
                                                 std::uint16_t set_mask, bool check_mask, bool write_only) noexcept {
    using W = Avx2WideLanes;
    __m256i value = front;
    if (!write_only) {
        if (check_mask) {
            keep = W::bor(keep, LanePixel<W>::mask_bit_set(old));
        }
        value = blend_group<W>(mode, old, front);
    }
    return W::select(keep, old, W::bor(value, W::splat(set_mask)));
}

// Eight of those lanes as an eight-lane group, for the halves of sixteen
// that could pass the last VRAM word.
CORVANE_GROUP_INLINE void write_untextured_half(std::uint16_t* vram, std::uint32_t index, int n, __m128i front,
                                                BlendMode mode, std::uint16_t set_mask, bool check_mask,
                                                bool write_only) noexcept {
    if (write_only) {
        store_untextured_group<Avx2Lanes>(vram, index, n, Avx2Lanes::bor(front, Avx2Lanes::splat(set_mask)));
    } else {
        write_untextured_group<Avx2Lanes>(vram, index, n, front, mode, set_mask, check_mask);
    }
}

// An untextured group of sixteen lanes (n of them in the span) under the
// rules of write_untextured_group (store_untextured_group's for write_only,
// which are the same rules with nothing to blend or test): one
// sixteen-word read-modify-write inside VRAM, else its halves as
// eight-lane groups.
CORVANE_GROUP_INLINE void write_untextured_group16(std::uint16_t* vram, std::uint32_t index, int n, __m256i front,
                                                   BlendMode mode, std::uint16_t set_mask, bool check_mask,
                                                   bool write_only) noexcept {
    using W = Avx2WideLanes;
    if (index + 16 <= kVramWords) {
        std::uint16_t* p = vram + index;
        const __m256i keep = W::andnot(wide_lane_mask(n), W::splat(0xFFFF));
        W::store(p, untextured_result16(W::load(p), keep, front, mode, set_mask, check_mask, write_only));
        return;
    }
    write_untextured_half(vram, index, n < 8 ? n : 8, W::low(front), mode, set_mask, check_mask, write_only);
    if (n > 8) {
        write_untextured_half(vram, index + 8, n - 8, W::high(front), mode, set_mask, check_mask, write_only);
    }
}

// A paired untextured group of sixteen lanes: na lanes from index_a in
// lanes 0-7 and nb from index_b in lanes 8-15 (two rows), under the rules
// of write_untextured_group16; its halves as eight-lane groups where one
// could pass the last VRAM word.
CORVANE_GROUP_INLINE void write_untextured_pair16(std::uint16_t* vram, std::uint32_t index_a, int na,
                                                  std::uint32_t index_b, int nb, __m256i front, BlendMode mode,
                                                  std::uint16_t set_mask, bool check_mask, bool write_only) noexcept {
    using W = Avx2WideLanes;
    if (index_a + 8 <= kVramWords && index_b + 8 <= kVramWords) {
        const __m256i old = W::join(Avx2Lanes::load(vram + index_a), Avx2Lanes::load(vram + index_b));
        const __m256i keep = W::andnot(
            W::join(Avx2Lanes::load(kLaneMasks.lanes[na]), Avx2Lanes::load(kLaneMasks.lanes[nb])), W::splat(0xFFFF));
        const __m256i out = untextured_result16(old, keep, front, mode, set_mask, check_mask, write_only);
        Avx2Lanes::store(vram + index_a, W::low(out));
        Avx2Lanes::store(vram + index_b, W::high(out));
        return;
    }
    write_untextured_half(vram, index_a, na, W::low(front), mode, set_mask, check_mask, write_only);
    write_untextured_half(vram, index_b, nb, W::high(front), mode, set_mask, check_mask, write_only);
}
#endif

}  // namespace corvane::span_detail
