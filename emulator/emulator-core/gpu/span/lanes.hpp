#pragma once
// Eight 16-bit lanes (and four 32-bit lanes for colour planes), the only
// vector operations the span fillers use. Two backends with one interface:
// `ScalarLanes`, plain loops that are the reference, and `Sse2Lanes`,
// SSE2 intrinsics (always present on x86-64). Every filler is a template
// over the backend, so each vector path has its scalar twin and the tests
// compare the two on the same inputs. `NativeLanes` is the baseline the
// machine runs; `Avx2Lanes` is the same lanes for the textured fillers'
// AVX2 build, which takes a group's 4-bit texels out of their words and
// looks them up with vector operations (chosen at run time, see
// textured_spans.hpp).

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__AVX2__)
#include <immintrin.h>
#endif

// The group helpers must be inlined into the fillers' loops: a call per
// group of eight pixels costs as much as the pixels.
#if defined(__GNUC__) || defined(__clang__)
#define CORVANE_GROUP_INLINE inline __attribute__((always_inline))
#define CORVANE_LAMBDA_INLINE __attribute__((always_inline))
#else
#define CORVANE_GROUP_INLINE inline
#define CORVANE_LAMBDA_INLINE
#endif

namespace corvane {

struct ScalarLanes {
    static constexpr bool kAvx2 = false;
    struct V16 {
        std::uint16_t l[8];
    };
    struct V32 {
        std::uint32_t l[4];
    };

    static V16 load(const std::uint16_t* p) noexcept {
        V16 r;
        std::memcpy(r.l, p, sizeof r.l);
        return r;
    }
    static void store(std::uint16_t* p, V16 a) noexcept { std::memcpy(p, a.l, sizeof a.l); }
    static V16 splat(std::uint16_t x) noexcept {
        V16 r;
        for (auto& e : r.l) e = x;
        return r;
    }
    static V16 from_i16(const std::int16_t* p) noexcept {
        V16 r;
        std::memcpy(r.l, p, sizeof r.l);
        return r;
    }
    // Lanes 0-3 from p, lanes 4-7 zero.
    static V16 load4(const std::uint16_t* p) noexcept {
        V16 r{};
        std::memcpy(r.l, p, 4 * sizeof(std::uint16_t));
        return r;
    }
    // Lanes 0-3 of a, then lanes 0-3 of b.
    static V16 join_low(V16 a, V16 b) noexcept {
        std::memcpy(a.l + 4, b.l, 4 * sizeof(std::uint16_t));
        return a;
    }
    static void store_low4(std::uint16_t* p, V16 a) noexcept { std::memcpy(p, a.l, 4 * sizeof(std::uint16_t)); }
    static void store_high4(std::uint16_t* p, V16 a) noexcept {
        std::memcpy(p, a.l + 4, 4 * sizeof(std::uint16_t));
    }
    // Lanes 0-7 from eight words.
    static V16 from_words(std::uint16_t a0, std::uint16_t a1, std::uint16_t a2, std::uint16_t a3, std::uint16_t a4,
                          std::uint16_t a5, std::uint16_t a6, std::uint16_t a7) noexcept {
        return V16{{a0, a1, a2, a3, a4, a5, a6, a7}};
    }

#define CORVANE_LANEWISE(name, expr)                   \
    static V16 name(V16 a, V16 b) noexcept {           \
        V16 r;                                         \
        for (int k = 0; k < 8; ++k) {                  \
            const std::uint16_t x = a.l[k];            \
            const std::uint16_t y = b.l[k];            \
            r.l[k] = static_cast<std::uint16_t>(expr); \
        }                                              \
        return r;                                      \
    }
    CORVANE_LANEWISE(add, x + y)
    CORVANE_LANEWISE(sub, x - y)
    CORVANE_LANEWISE(band, x& y)
    CORVANE_LANEWISE(bor, x | y)
    CORVANE_LANEWISE(andnot, ~x& y)  // NOT a AND b
    CORVANE_LANEWISE(mullo, x* y)
    CORVANE_LANEWISE(min_i16, static_cast<std::int16_t>(x) < static_cast<std::int16_t>(y) ? x : y)
    CORVANE_LANEWISE(max_i16, static_cast<std::int16_t>(x) > static_cast<std::int16_t>(y) ? x : y)
    CORVANE_LANEWISE(subs_u16, x > y ? x - y : 0)
    CORVANE_LANEWISE(adds_u16, x + y > 0xFFFF ? 0xFFFF : x + y)
    CORVANE_LANEWISE(cmpeq, x == y ? 0xFFFF : 0)
#undef CORVANE_LANEWISE

    template <int N>
    static V16 shr(V16 a) noexcept {
        for (auto& e : a.l) e = static_cast<std::uint16_t>(e >> N);
        return a;
    }
    template <int N>
    static V16 shl(V16 a) noexcept {
        for (auto& e : a.l) e = static_cast<std::uint16_t>(e << N);
        return a;
    }
    // Lanes of a where mask is all ones, of b elsewhere.
    static V16 select(V16 mask, V16 a, V16 b) noexcept {
        V16 r;
        for (int k = 0; k < 8; ++k) r.l[k] = static_cast<std::uint16_t>((mask.l[k] & a.l[k]) | (~mask.l[k] & b.l[k]));
        return r;
    }
    // One bit per lane of a mask (lane k = bit k).
    static unsigned bits(V16 mask) noexcept {
        unsigned r = 0;
        for (int k = 0; k < 8; ++k) r |= (mask.l[k] >> 15) << k;
        return r;
    }

    static V32 splat32(std::uint32_t x) noexcept { return V32{{x, x, x, x}}; }
    // x, x + s, x + 2s, x + 3s
    static V32 ramp32(std::uint32_t x, std::uint32_t s) noexcept { return V32{{x, x + s, x + 2 * s, x + 3 * s}}; }
    static V32 add32(V32 a, V32 b) noexcept {
        for (int k = 0; k < 4; ++k) a.l[k] += b.l[k];
        return a;
    }
    static V32 and32(V32 a, V32 b) noexcept {
        for (int k = 0; k < 4; ++k) a.l[k] &= b.l[k];
        return a;
    }
    static V32 or32(V32 a, V32 b) noexcept {
        for (int k = 0; k < 4; ++k) a.l[k] |= b.l[k];
        return a;
    }
    template <int N>
    static V32 shr32(V32 a) noexcept {
        for (auto& e : a.l) e >>= N;
        return a;
    }
    template <int N>
    static V32 shl32(V32 a) noexcept {
        for (auto& e : a.l) e <<= N;
        return a;
    }
    static void store32(std::uint32_t* p, V32 a) noexcept { std::memcpy(p, a.l, sizeof a.l); }
    // The top byte of each 32-bit lane of lo, then of hi, as eight 16-bit lanes.
    static V16 top_bytes(V32 lo, V32 hi) noexcept {
        V16 r;
        for (int k = 0; k < 4; ++k) {
            r.l[k] = static_cast<std::uint16_t>(lo.l[k] >> 24);
            r.l[k + 4] = static_cast<std::uint16_t>(hi.l[k] >> 24);
        }
        return r;
    }
};

#if defined(__SSE2__)
// One set of SSE2 lanes per build: Avx2 is set for the AVX2 build only,
// so its members are separate functions from the baseline's even where
// their bodies are the same.
template <bool Avx2>
struct SseLanes {
    static constexpr bool kAvx2 = Avx2;
    using V16 = __m128i;
    using V32 = __m128i;

    static V16 load(const std::uint16_t* p) noexcept { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    static void store(std::uint16_t* p, V16 a) noexcept { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), a); }
    static V16 splat(std::uint16_t x) noexcept { return _mm_set1_epi16(static_cast<short>(x)); }
    static V16 from_i16(const std::int16_t* p) noexcept { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    static V16 load4(const std::uint16_t* p) noexcept { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }
    static V16 join_low(V16 a, V16 b) noexcept { return _mm_unpacklo_epi64(a, b); }
    static void store_low4(std::uint16_t* p, V16 a) noexcept { _mm_storel_epi64(reinterpret_cast<__m128i*>(p), a); }
    static void store_high4(std::uint16_t* p, V16 a) noexcept {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_unpackhi_epi64(a, a));
    }
    // Inserted lane by lane in two independent halves: shorter chains than
    // one, and no shifting and merging in general registers.
    static V16 from_words(std::uint16_t a0, std::uint16_t a1, std::uint16_t a2, std::uint16_t a3, std::uint16_t a4,
                          std::uint16_t a5, std::uint16_t a6, std::uint16_t a7) noexcept {
        __m128i lo = _mm_cvtsi32_si128(a0);
        __m128i hi = _mm_cvtsi32_si128(a4);
        lo = _mm_insert_epi16(lo, a1, 1);
        hi = _mm_insert_epi16(hi, a5, 1);
        lo = _mm_insert_epi16(lo, a2, 2);
        hi = _mm_insert_epi16(hi, a6, 2);
        lo = _mm_insert_epi16(lo, a3, 3);
        hi = _mm_insert_epi16(hi, a7, 3);
        return _mm_unpacklo_epi64(lo, hi);
    }

    static V16 add(V16 a, V16 b) noexcept { return _mm_add_epi16(a, b); }
    static V16 sub(V16 a, V16 b) noexcept { return _mm_sub_epi16(a, b); }
    static V16 band(V16 a, V16 b) noexcept { return _mm_and_si128(a, b); }
    static V16 bor(V16 a, V16 b) noexcept { return _mm_or_si128(a, b); }
    static V16 andnot(V16 a, V16 b) noexcept { return _mm_andnot_si128(a, b); }
    static V16 mullo(V16 a, V16 b) noexcept { return _mm_mullo_epi16(a, b); }
    static V16 min_i16(V16 a, V16 b) noexcept { return _mm_min_epi16(a, b); }
    static V16 max_i16(V16 a, V16 b) noexcept { return _mm_max_epi16(a, b); }
    static V16 subs_u16(V16 a, V16 b) noexcept { return _mm_subs_epu16(a, b); }
    static V16 adds_u16(V16 a, V16 b) noexcept { return _mm_adds_epu16(a, b); }
    static V16 cmpeq(V16 a, V16 b) noexcept { return _mm_cmpeq_epi16(a, b); }
    template <int N>
    static V16 shr(V16 a) noexcept {
        return _mm_srli_epi16(a, N);
    }
    template <int N>
    static V16 shl(V16 a) noexcept {
        return _mm_slli_epi16(a, N);
    }
    static V16 select(V16 mask, V16 a, V16 b) noexcept {
        return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
    }
    static unsigned bits(V16 mask) noexcept {
        // One byte pair per lane: keep the even bits.
        const unsigned m = static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(mask, _mm_setzero_si128())));
        return m & 0xFF;
    }

    static V32 splat32(std::uint32_t x) noexcept { return _mm_set1_epi32(static_cast<int>(x)); }
    static V32 ramp32(std::uint32_t x, std::uint32_t s) noexcept {
#if defined(__SSE4_1__)
        // One multiply instead of three sums put in lane by lane.
        if constexpr (Avx2) {
            return _mm_add_epi32(_mm_set1_epi32(static_cast<int>(x)),
                                 _mm_mullo_epi32(_mm_set1_epi32(static_cast<int>(s)), _mm_setr_epi32(0, 1, 2, 3)));
        }
#endif
        return _mm_setr_epi32(static_cast<int>(x), static_cast<int>(x + s), static_cast<int>(x + 2 * s),
                              static_cast<int>(x + 3 * s));
    }
    static V32 add32(V32 a, V32 b) noexcept { return _mm_add_epi32(a, b); }
    static V32 and32(V32 a, V32 b) noexcept { return _mm_and_si128(a, b); }
    static V32 or32(V32 a, V32 b) noexcept { return _mm_or_si128(a, b); }
    template <int N>
    static V32 shr32(V32 a) noexcept {
        return _mm_srli_epi32(a, N);
    }
    template <int N>
    static V32 shl32(V32 a) noexcept {
        return _mm_slli_epi32(a, N);
    }
    static void store32(std::uint32_t* p, V32 a) noexcept { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), a); }
    static V16 top_bytes(V32 lo, V32 hi) noexcept {
        return _mm_packs_epi32(_mm_srli_epi32(lo, 24), _mm_srli_epi32(hi, 24));
    }
};
using Sse2Lanes = SseLanes<false>;
using Avx2Lanes = SseLanes<true>;
using NativeLanes = Sse2Lanes;

#if defined(__AVX2__)
// Sixteen 16-bit lanes in one AVX2 register: the pixel rules of a group of
// sixteen pixels, for the AVX2 build's long rows (the texels and colours
// come eight lanes at a time from the Avx2Lanes paths and are joined).
struct Avx2WideLanes {
    using V16 = __m256i;

    static V16 load(const std::uint16_t* p) noexcept {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    }
    static void store(std::uint16_t* p, V16 a) noexcept { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), a); }
    static V16 splat(std::uint16_t x) noexcept { return _mm256_set1_epi16(static_cast<short>(x)); }
    // Lanes 0-7 from lo, 8-15 from hi.
    static V16 join(__m128i lo, __m128i hi) noexcept {
        return _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1);
    }
    static __m128i low(V16 a) noexcept { return _mm256_castsi256_si128(a); }
    static __m128i high(V16 a) noexcept { return _mm256_extracti128_si256(a, 1); }

    static V16 add(V16 a, V16 b) noexcept { return _mm256_add_epi16(a, b); }
    static V16 sub(V16 a, V16 b) noexcept { return _mm256_sub_epi16(a, b); }
    static V16 band(V16 a, V16 b) noexcept { return _mm256_and_si256(a, b); }
    static V16 bor(V16 a, V16 b) noexcept { return _mm256_or_si256(a, b); }
    static V16 andnot(V16 a, V16 b) noexcept { return _mm256_andnot_si256(a, b); }
    static V16 mullo(V16 a, V16 b) noexcept { return _mm256_mullo_epi16(a, b); }
    static V16 min_i16(V16 a, V16 b) noexcept { return _mm256_min_epi16(a, b); }
    static V16 max_i16(V16 a, V16 b) noexcept { return _mm256_max_epi16(a, b); }
    static V16 subs_u16(V16 a, V16 b) noexcept { return _mm256_subs_epu16(a, b); }
    static V16 adds_u16(V16 a, V16 b) noexcept { return _mm256_adds_epu16(a, b); }
    static V16 cmpeq(V16 a, V16 b) noexcept { return _mm256_cmpeq_epi16(a, b); }
    template <int N>
    static V16 shr(V16 a) noexcept {
        return _mm256_srli_epi16(a, N);
    }
    template <int N>
    static V16 shl(V16 a) noexcept {
        return _mm256_slli_epi16(a, N);
    }
    static V16 select(V16 mask, V16 a, V16 b) noexcept { return _mm256_blendv_epi8(b, a, mask); }
};
#endif
#else
using NativeLanes = ScalarLanes;
#endif

// Which backend a filler table is built on. Native is the best the machine
// has; Sse2 and Avx2 force one vector build of the textured triangle,
// sprite and quad row fillers (the other fillers have one vector build,
// which both select).
enum class LaneBackend : std::uint8_t { Native, Scalar, Sse2, Avx2 };

#if CORVANE_SPAN_AVX2
// Whether the processor has AVX2, read once while the program starts (false
// before then, which picks the baseline builds); inline, so a draw tests a
// flag without a call.
namespace span_detail {
extern const bool kCpuHasAvx2;
}
[[nodiscard]] inline bool cpu_has_avx2() noexcept { return span_detail::kCpuHasAvx2; }
#endif

}  // namespace corvane
