/*
 * Expands one list of code strings into lookup tables for both directions of MDEC coefficient
 * coding, next to the scan, quantisation and IDCT tables. code_lookup spreads each code over the
 * 16-bit prefixes that start with it, short_code_lookup condenses that result to 10 bits, and
 * run_level_codes goes from a run and level back to code bits. These three and the IDCT matrix are
 * built on first call and kept in function-local statics, so callers share one constant copy. A
 * malformed or ambiguous code list ends the build with std::logic_error.
 */
#include "tw-core/movie/mdec_tables.hpp"

#include <cmath>
#include <numbers>
#include <cstring>
#include <stdexcept>

namespace tw::core::movie {

namespace {

// The codes must be prefix-free, but their order does not affect the lookup tables. Excess entries
// fail to compile, while a shortfall would leave null bits pointers that code_value hands to
// strlen.
constexpr std::array<AcCode, kAcCodeCount> kAcCodes{{
    {"11", 0, 1},
    {"011", 1, 1},
    {"0100", 0, 2},
    {"0101", 2, 1},
    {"00101", 0, 3},
    {"00111", 3, 1},
    {"00110", 4, 1},
    {"000110", 1, 2},
    {"000111", 5, 1},
    {"000101", 6, 1},
    {"000100", 7, 1},
    {"0000110", 0, 4},
    {"0000100", 2, 2},
    {"0000111", 8, 1},
    {"0000101", 9, 1},
    {"00100110", 0, 5},
    {"00100001", 0, 6},
    {"00100101", 1, 3},
    {"00100100", 3, 2},
    {"00100111", 10, 1},
    {"00100011", 11, 1},
    {"00100010", 12, 1},
    {"00100000", 13, 1},
    {"0000001010", 0, 7},
    {"0000001100", 1, 4},
    {"0000001011", 2, 3},
    {"0000001111", 4, 2},
    {"0000001001", 5, 2},
    {"0000001110", 14, 1},
    {"0000001101", 15, 1},
    {"0000001000", 16, 1},
    {"000000011101", 0, 8},
    {"000000011000", 0, 9},
    {"000000010011", 0, 10},
    {"000000010000", 0, 11},
    {"000000011011", 1, 5},
    {"000000010100", 2, 4},
    {"000000011100", 3, 3},
    {"000000010010", 4, 3},
    {"000000011110", 6, 2},
    {"000000010101", 7, 2},
    {"000000010001", 8, 2},
    {"000000011111", 17, 1},
    {"000000011010", 18, 1},
    {"000000011001", 19, 1},
    {"000000010111", 20, 1},
    {"000000010110", 21, 1},
    {"0000000011010", 0, 12},
    {"0000000011001", 0, 13},
    {"0000000011000", 0, 14},
    {"0000000010111", 0, 15},
    {"0000000010110", 1, 6},
    {"0000000010101", 1, 7},
    {"0000000010100", 2, 5},
    {"0000000010011", 3, 4},
    {"0000000010010", 5, 3},
    {"0000000010001", 9, 2},
    {"0000000010000", 10, 2},
    {"0000000011111", 22, 1},
    {"0000000011110", 23, 1},
    {"0000000011101", 24, 1},
    {"0000000011100", 25, 1},
    {"0000000011011", 26, 1},
    {"00000000011111", 0, 16},
    {"00000000011110", 0, 17},
    {"00000000011101", 0, 18},
    {"00000000011100", 0, 19},
    {"00000000011011", 0, 20},
    {"00000000011010", 0, 21},
    {"00000000011001", 0, 22},
    {"00000000011000", 0, 23},
    {"00000000010111", 0, 24},
    {"00000000010110", 0, 25},
    {"00000000010101", 0, 26},
    {"00000000010100", 0, 27},
    {"00000000010011", 0, 28},
    {"00000000010010", 0, 29},
    {"00000000010001", 0, 30},
    {"00000000010000", 0, 31},
    {"000000000011000", 0, 32},
    {"000000000010111", 0, 33},
    {"000000000010110", 0, 34},
    {"000000000010101", 0, 35},
    {"000000000010100", 0, 36},
    {"000000000010011", 0, 37},
    {"000000000010010", 0, 38},
    {"000000000010001", 0, 39},
    {"000000000010000", 0, 40},
    {"000000000011111", 1, 8},
    {"000000000011110", 1, 9},
    {"000000000011101", 1, 10},
    {"000000000011100", 1, 11},
    {"000000000011011", 1, 12},
    {"000000000011010", 1, 13},
    {"000000000011001", 1, 14},
    {"0000000000010011", 1, 15},
    {"0000000000010010", 1, 16},
    {"0000000000010001", 1, 17},
    {"0000000000010000", 1, 18},
    {"0000000000010100", 6, 3},
    {"0000000000011010", 11, 2},
    {"0000000000011001", 12, 2},
    {"0000000000011000", 13, 2},
    {"0000000000010111", 14, 2},
    {"0000000000010110", 15, 2},
    {"0000000000010101", 16, 2},
    {"0000000000011111", 27, 1},
    {"0000000000011110", 28, 1},
    {"0000000000011101", 29, 1},
    {"0000000000011100", 30, 1},
    {"0000000000011011", 31, 1},
}};

// Inputs are not masked, so a run above 63 would spill into the level bits. Run 1, level 1 with
// length 3 gives 1 + 12 + 128 + 8192 = 8333. A real entry is never 0 because its kind is nonzero,
// and fill relies on that.
std::uint32_t pack(CodeKind kind, unsigned length, unsigned run, unsigned level) {
  return static_cast<std::uint32_t>(kind) | (length << 2) | (run << 7) | (level << 13);
}

// Left-aligns the code in 16 bits and writes the entry for each possible tail. For "0101" the
// first index is 5 << 12 = 0x5000 and the count is 4096. Length must be 1 to 16, or the shifts go
// wrong.
void fill(std::array<std::uint32_t, 65536>& t, std::uint32_t bits, unsigned length, std::uint32_t entry) {
  const std::uint32_t first = bits << (16 - length);
  const std::uint32_t count = 1u << (16 - length);
  for (std::uint32_t i = 0; i < count; ++i) {
    // A slot already taken means one code is a prefix of another, or a duplicate, and decoding
    // would be ambiguous.
    if (t[first + i] != 0) throw std::logic_error("overlapping coefficient codes");
    t[first + i] = entry;
  }
}

std::uint32_t code_value(const char* bits, unsigned& length) {
  std::uint32_t v = 0;
  length = static_cast<unsigned>(std::strlen(bits));
  for (unsigned i = 0; i < length; ++i) {
    if (bits[i] != '0' && bits[i] != '1') throw std::logic_error("malformed coefficient code");
    v = (v << 1) | static_cast<std::uint32_t>(bits[i] - '0');
  }
  // Overlong strings have lost their top bits by now, so v must not be returned for them.
  if (length == 0 || length > 16) throw std::logic_error("malformed coefficient code");
  return v;
}

}  // namespace

std::span<const AcCode, kAcCodeCount> ac_codes() { return kAcCodes; }

const std::array<std::uint8_t, 64> kZigzag{0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                           12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                           35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                           58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

namespace {
constexpr std::array<std::uint8_t, 64> kQuantRowMajor{
    2,  16, 19, 22, 26, 27, 29, 34,  //
    16, 16, 22, 24, 27, 29, 34, 37,  //
    19, 22, 26, 27, 29, 34, 34, 38,  //
    22, 22, 26, 27, 29, 34, 37, 40,  //
    22, 26, 27, 29, 32, 35, 40, 48,  //
    26, 27, 29, 32, 35, 40, 48, 58,  //
    26, 27, 29, 34, 38, 46, 56, 69,  //
    27, 29, 35, 38, 46, 56, 69, 83};
std::array<std::uint8_t, 64> quant_zigzag() {
  std::array<std::uint8_t, 64> q{};
  // The matrix is stored by rows but read in scan order: k = 3 maps to index 16, the start of row
  // 2, so q[3] is 19.
  for (std::size_t k = 0; k < 64; ++k) q[k] = kQuantRowMajor[kZigzag[k]];
  return q;
}
}  // namespace

// Filled by a function that is not constexpr, so static initialisers in other source files must
// not count on seeing it filled.
const std::array<std::uint8_t, 64> kQuantZigzag = quant_zigzag();

const std::array<std::uint32_t, 65536>& code_lookup() {
  static const std::array<std::uint32_t, 65536> table = [] {
    std::array<std::uint32_t, 65536> t{};
    // End-of-block and escape are not in kAcCodes, so they are added here and take part in the
    // same overlap check.
    fill(t, 0b10, 2, pack(CodeKind::EndOfBlock, 2, 0, 0));
    fill(t, 0b000001, 6, pack(CodeKind::Escape, 6, 0, 0));
    for (const AcCode& c : kAcCodes) {
      unsigned length = 0;
      const std::uint32_t v = code_value(c.bits, length);
      fill(t, v, length, pack(CodeKind::RunLevel, length, c.run, c.level));
    }
    // Slots still 0 unpack as CodeKind::None. These are indices 0 to 15, since the smallest 16-bit
    // code is 0000000000010000.
    return t;
  }();
  return table;
}

const std::array<std::uint32_t, 1024>& short_code_lookup() {
  static const std::array<std::uint32_t, 1024> table = [] {
    const auto& full = code_lookup();
    std::array<std::uint32_t, 1024> t{};
    for (std::uint32_t p = 0; p < 1024; ++p) {
      const std::uint32_t e = full[p << (16 - kShortCodeBits)];
      const CodeEntry c = unpack_code(e);
      // A code of at most 10 bits fills all 64 full-table slots under its prefix, so sampling the
      // first is enough. Prefix 0000000111 lands on a 12-bit code and stays 0, because its last
      // two bits are still unknown.
      if (c.kind != CodeKind::None && c.length <= kShortCodeBits) t[p] = e;
    }
    return t;
  }();
  return table;
}

const std::array<std::array<std::int32_t, 8>, 8>& idct_matrix() {
  static const std::array<std::array<std::int32_t, 8>, 8> m = [] {
    std::array<std::array<std::int32_t, 8>, 8> r{};
    for (int u = 0; u < 8; ++u) {
      for (int x = 0; x < 8; ++x) {
        const double c = u == 0 ? 1.0 / std::sqrt(2.0) : std::cos((2.0 * x + 1.0) * u * std::numbers::pi / 16.0);
        const double v = 4096.0 * c;
        // Rounds towards minus infinity; the cast alone would truncate towards zero. For u = 1 the
        // ends are ±4017.3, which become 4017 and -4018. The extra -1 is right because none of
        // these products is a whole number.
        r[u][x] = v >= 0 ? static_cast<std::int32_t>(std::floor(v))
                         : -static_cast<std::int32_t>(std::floor(-v)) - 1;
      }
    }
    return r;
  }();
  return m;
}

const std::array<std::array<RunLevelCode, 41>, 32>& run_level_codes() {
  static const std::array<std::array<RunLevelCode, 41>, 32> map = [] {
    std::array<std::array<RunLevelCode, 41>, 32> r{};
    for (const AcCode& c : kAcCodes) {
      unsigned length = 0;
      const std::uint32_t v = code_value(c.bits, length);
      // The range tests come first so that the duplicate test cannot index out of bounds. Column 0
      // stays empty because levels start at 1. The code "0101" ends up as r[2][1] = {5, 4}.
      if (c.run > 31 || c.level < 1 || c.level > 40 || r[c.run][c.level].length != 0) {
        throw std::logic_error("malformed coefficient code list");
      }
      r[c.run][c.level] = {static_cast<std::uint16_t>(v), static_cast<std::uint8_t>(length)};
    }
    return r;
  }();
  return map;
}

}  // namespace tw::core::movie
