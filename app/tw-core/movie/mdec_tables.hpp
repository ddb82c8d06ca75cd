#pragma once
// The code tables the MDEC decoder and encoder share: the 111 coefficient
// codes (MPEG-1 DCT coefficient table for all but a block's first
// coefficient), the quantisation table in scan order, the zigzag scan and the
// integer IDCT matrix.

#include <array>
#include <cstdint>
#include <span>

namespace tw::core::movie {

struct AcCode {
  const char* bits;  // without the sign bit
  std::uint8_t run;
  std::uint8_t level;
};

inline constexpr std::size_t kAcCodeCount = 111;
std::span<const AcCode, kAcCodeCount> ac_codes();

// Scan position k → row-major index.
extern const std::array<std::uint8_t, 64> kZigzag;
// The quantisation table in scan order.
extern const std::array<std::uint8_t, 64> kQuantZigzag;

// One entry per 16-bit bit prefix.
enum class CodeKind : std::uint8_t { None = 0, RunLevel = 1, EndOfBlock = 2, Escape = 3 };
struct CodeEntry {
  CodeKind kind;
  std::uint8_t length;  // bits of the code, sign bit excluded
  std::uint8_t run;
  std::uint16_t level;
};
// Packed: kind (2 bits) | length (5) << 2 | run (6) << 7 | level (10) << 13.
const std::array<std::uint32_t, 65536>& code_lookup();
inline CodeEntry unpack_code(std::uint32_t e) {
  return {static_cast<CodeKind>(e & 3), static_cast<std::uint8_t>((e >> 2) & 31),
          static_cast<std::uint8_t>((e >> 7) & 63), static_cast<std::uint16_t>((e >> 13) & 1023)};
}

// The entries of codes no longer than 10 bits, by 10-bit prefix; 0 where
// the prefix does not decide the code (look it up in `code_lookup`).
inline constexpr unsigned kShortCodeBits = 10;
const std::array<std::uint32_t, 1024>& short_code_lookup();

// IDCT matrix M[u][x] (row u = frequency).
const std::array<std::array<std::int32_t, 8>, 8>& idct_matrix();

// (run, level) → code bits and length, level 1..40, run 0..31; length 0 when
// the pair has no code.
struct RunLevelCode {
  std::uint16_t bits;
  std::uint8_t length;
};
const std::array<std::array<RunLevelCode, 41>, 32>& run_level_codes();

}  // namespace tw::core::movie
