#pragma once
// The perspective divide of RTPS/RTPT: H / SZ3 as an unsigned 1.16 quotient,
// by table lookup and two Newton-Raphson steps, so the rounding matches the
// hardware's rather than an exact division.

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

namespace corvane {

// Reciprocal seeds for a normalised divisor 0x8000..0xFFFF.
inline constexpr std::array<std::uint8_t, 257> kGteUnrTable = [] {
    std::array<std::uint8_t, 257> t{};
    for (int i = 0; i < 257; ++i) {
        const int seed = (0x40000 / (i + 0x100) + 1) / 2 - 0x101;
        t[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(seed > 0 ? seed : 0);
    }
    return t;
}();

inline constexpr std::uint32_t kGteMaxQuotient = 0x1FFFF;

// Quotient for H / SZ3, or nothing when it would overflow (H >= 2 * SZ3,
// which includes SZ3 = 0): the caller then uses kGteMaxQuotient and raises
// the divide flag.
struct GteDivide {
    std::uint32_t quotient = kGteMaxQuotient;
    bool overflow = true;
};

[[nodiscard]] constexpr GteDivide gte_divide(std::uint16_t h, std::uint16_t sz3) noexcept {
    if (std::uint32_t{h} >= 2u * sz3) return {};
    const int z = std::countl_zero(sz3);  // as a 16-bit value; sz3 > 0 here
    const std::uint64_t d = std::uint64_t{sz3} << z;           // 0x8000..0xFFFF
    const std::uint64_t n = std::uint64_t{h} << z;
    const std::uint64_t u = kGteUnrTable[(d - 0x7FC0) >> 7] + 0x101u;
    const std::uint64_t r1 = (0x2000080 - d * u) >> 8;
    const std::uint64_t r2 = (0x80 + r1 * u) >> 8;
    const std::uint64_t q = (n * r2 + 0x8000) >> 16;
    return {q < kGteMaxQuotient ? static_cast<std::uint32_t>(q) : kGteMaxQuotient, false};
}

}  // namespace corvane
