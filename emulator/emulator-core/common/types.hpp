#pragma once
// Basic types and arithmetic shared by every unit of the machine.

#include <cstdint>
#include <limits>

namespace corvane {

// CPU cycles since the machine was built (33,868,800 per second).
using Cycle = std::uint64_t;

inline constexpr Cycle kCpuClockHz = 33'868'800;
// A deadline that can never be reached.
inline constexpr Cycle kNever = std::numeric_limits<Cycle>::max();
// Where 32-bit counts and addresses saturate.
inline constexpr std::uint32_t kU32Max = std::numeric_limits<std::uint32_t>::max();

// Cycle counts, deadlines and counters saturate instead of wrapping: a
// saturated deadline is simply never due.
[[nodiscard]] constexpr std::uint64_t sat_add(std::uint64_t a, std::uint64_t b) noexcept {
    std::uint64_t r = a + b;
    return r < a ? std::numeric_limits<std::uint64_t>::max() : r;
}
[[nodiscard]] constexpr std::uint32_t sat_add(std::uint32_t a, std::uint32_t b) noexcept {
    std::uint32_t r = a + b;
    return r < a ? std::numeric_limits<std::uint32_t>::max() : r;
}
[[nodiscard]] constexpr std::uint64_t sat_sub(std::uint64_t a, std::uint64_t b) noexcept {
    return a > b ? a - b : 0;
}
[[nodiscard]] constexpr std::uint64_t sat_mul(std::uint64_t a, std::uint64_t b) noexcept {
    if (a != 0 && b > std::numeric_limits<std::uint64_t>::max() / a) {
        return std::numeric_limits<std::uint64_t>::max();
    }
    return a * b;
}

// Little-endian loads and stores into byte buffers whose bounds the caller
// has already checked.
[[nodiscard]] inline std::uint16_t load_le16(const std::uint8_t* p) noexcept {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
[[nodiscard]] inline std::uint32_t load_le32(const std::uint8_t* p) noexcept {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
inline void store_le16(std::uint8_t* p, std::uint16_t v) noexcept {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
inline void store_le32(std::uint8_t* p, std::uint32_t v) noexcept {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
    p[2] = static_cast<std::uint8_t>(v >> 16);
    p[3] = static_cast<std::uint8_t>(v >> 24);
}

}  // namespace corvane
