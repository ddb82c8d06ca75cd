#include "tw-core/movie/mdec.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <fmt/format.h>

#include "tw-core/movie/mdec_tables.hpp"

namespace tw::core::movie {

std::string MdecError::text() const {
  switch (kind) {
    case MdecErrorKind::ShortHeader:
      return "the frame is shorter than its 8-byte header";
    case MdecErrorKind::BadMagic:
      return fmt::format("the frame header magic is 0x{:04x}, not 0x3800", value);
    case MdecErrorKind::BadVersion:
      return fmt::format("bitstream version {} is not supported (only 1–3)", value);
    case MdecErrorKind::NoCode:
      return fmt::format("no code matches in macroblock {}, block {}", macroblock, block);
    case MdecErrorKind::TooManyCoefficients:
      return fmt::format("macroblock {}, block {} has more than 63 AC coefficients", macroblock, block);
    case MdecErrorKind::Truncated:
      return fmt::format("the bitstream ends inside macroblock {}", macroblock);
  }
  return {};
}

namespace {

// 16-bit little-endian words, most significant bit first; zeros past the
// last whole word. After `fill` at least 32 bits wait in the buffer: enough
// for any one code with its sign, an escape's run and level, or a DC value.
class MdecBitReader {
 public:
  explicit MdecBitReader(std::span<const std::uint8_t> data) : data_(data.data()), words_(data.size() / 2) {}

  void fill() {
    if (count_ >= 32) return;
    std::uint32_t pair = 0;  // two words, the first one high
    if (next_ + 2 <= words_) {
      std::memcpy(&pair, data_ + 2 * next_, 4);
      if constexpr (std::endian::native == std::endian::big) pair = std::byteswap(pair);
      pair = std::rotl(pair, 16);
    } else if (next_ < words_) {
      pair = static_cast<std::uint32_t>(data_[2 * next_] | (data_[2 * next_ + 1] << 8)) << 16;
    }
    next_ += 2;
    buffer_ |= static_cast<std::uint64_t>(pair) << (32 - count_);
    count_ += 32;
  }
  // n from 1 to 32, no more than `fill` left.
  std::uint32_t peek(unsigned n) const { return static_cast<std::uint32_t>(buffer_ >> (64 - n)); }
  void skip(unsigned n) {
    buffer_ <<= n;
    count_ -= n;
  }
  std::uint32_t take(unsigned n) {
    const std::uint32_t v = peek(n);
    skip(n);
    return v;
  }
  std::uint64_t used() const { return 16 * static_cast<std::uint64_t>(next_) - count_; }

 private:
  const std::uint8_t* data_;
  std::size_t words_;
  std::size_t next_ = 0;
  std::uint64_t buffer_ = 0;
  unsigned count_ = 0;
};

std::int32_t wrap9(std::int32_t v) { return ((v & 0x1FF) ^ 0x100) - 0x100; }
std::int32_t wrap10(std::int32_t v) { return ((v & 0x3FF) ^ 0x200) - 0x200; }
// A value's low 9 bits as two's complement, clamped to [-128, 127].
std::int32_t wrap9_clamp(std::int32_t v) { return std::clamp(wrap9(v), -128, 127); }

// Version-3 DC size codes by their first 8 bits: the code's length (0 when
// none matches) and the size. Luma: 00 → 1, 01 → 2, 100 → 0, 101 → 3,
// 110 → 4, then n ones and a zero → n + 2 (5 to 8). Chroma: 00, 01, 10 →
// 0, 1, 2, then n ones and a zero → n + 1 (3 to 8).
struct DcSizeCode {
  std::uint8_t length = 0;
  std::uint8_t size = 0;
};
struct DcSizeTables {
  std::array<DcSizeCode, 256> luma{}, chroma{};
  DcSizeTables() {
    for (unsigned b = 0; b < 256; ++b) {
      const auto ones = static_cast<unsigned>(std::countl_one(static_cast<std::uint8_t>(b)));
      if (b >> 6 != 3) {
        luma[b] = b >> 7 == 0 ? DcSizeCode{2, static_cast<std::uint8_t>((b >> 6) + 1)}
                              : DcSizeCode{3, static_cast<std::uint8_t>((b >> 5) == 0b100 ? 0 : 3)};
        chroma[b] = {2, static_cast<std::uint8_t>(b >> 6)};
        continue;
      }
      if (ones == 2) luma[b] = {3, 4};
      if (ones >= 3 && ones <= 6) luma[b] = {static_cast<std::uint8_t>(ones + 1), static_cast<std::uint8_t>(ones + 2)};
      if (ones <= 7) chroma[b] = {static_cast<std::uint8_t>(ones + 1), static_cast<std::uint8_t>(ones + 1)};
    }
  }
};
const DcSizeTables kDcSizes;

// Coefficient codes by their first 11 bits, for codes of up to 10 bits:
// a run-level code's length with its sign bit and its signed level; the
// end-of-block and escape codes; `Long` where a longer code (or none)
// begins, to be looked up in `code_lookup`.
enum class FastKind : std::uint8_t { Long, RunLevel, EndOfBlock, Escape };
struct FastCode {
  std::int16_t level = 0;
  std::uint8_t run = 0;
  std::uint8_t length = 0;
  FastKind kind = FastKind::Long;
};
inline constexpr unsigned kFastCodeBits = kShortCodeBits + 1;
struct FastCodeTable {
  std::array<FastCode, 1u << kFastCodeBits> t{};
  FastCodeTable() {
    const auto& short_lookup = short_code_lookup();
    for (std::uint32_t p = 0; p < t.size(); ++p) {
      const std::uint32_t packed = short_lookup[p >> 1];
      if (packed == 0) continue;
      const CodeEntry e = unpack_code(packed);
      FastCode& f = t[p];
      f.run = e.run;
      f.length = e.length;
      if (e.kind == CodeKind::EndOfBlock) f.kind = FastKind::EndOfBlock;
      if (e.kind == CodeKind::Escape) f.kind = FastKind::Escape;
      if (e.kind == CodeKind::RunLevel) {
        // The sign bit follows the code.
        f.kind = FastKind::RunLevel;
        f.length = static_cast<std::uint8_t>(e.length + 1);
        const std::uint32_t sign = (p >> (kFastCodeBits - f.length)) & 1;
        f.level = static_cast<std::int16_t>(sign != 0 ? -e.level : e.level);
      }
    }
  }
};
const FastCodeTable kFastCodes;

// The IDCT works on one block in two passes, T = round(Fᵀ M) and then
// out = round(Tᵀ M) row by row; a term's products are at most 16384 × 4018
// and a sum of eight stays well inside 32 bits, so every order of adding them
// gives the same integers. T stays within ±16384 × 21644 / 2¹⁵ (the largest
// column sum of |M|), which 16 bits hold. Rows of F past the last non-zero
// one and columns of T past the last non-zero column of F are all zero: the
// passes run only over the pairs of rows and of columns that hold values.
// Coefficients are 16-bit (dequantised values are clamped to 15 bits).
using Block16 = std::array<std::int16_t, 64>;

// `idct_matrix` as the pairs the passes multiply: pass 1 takes rows 2j and
// 2j + 1 of F against (M[2j][y], M[2j + 1][y]), pass 2 row y of T's columns
// 2j, 2j + 1 against (M[2j][x], M[2j + 1][x]).
struct IdctPairs {
  alignas(16) std::array<std::array<std::array<std::int16_t, 8>, 8>, 4> pass1{};  // [j][y]: the pair 4 times
  alignas(16) std::array<std::array<std::int16_t, 16>, 4> pass2{};                // [j]: the pairs for x = 0..7
  IdctPairs() {
    const auto& m = idct_matrix();
    for (std::size_t j = 0; j < 4; ++j) {
      for (std::size_t y = 0; y < 8; ++y) {
        for (std::size_t l = 0; l < 4; ++l) {
          pass1[j][y][2 * l] = static_cast<std::int16_t>(m[2 * j][y]);
          pass1[j][y][2 * l + 1] = static_cast<std::int16_t>(m[2 * j + 1][y]);
        }
      }
      for (std::size_t x = 0; x < 8; ++x) {
        pass2[j][2 * x] = static_cast<std::int16_t>(m[2 * j][x]);
        pass2[j][2 * x + 1] = static_cast<std::int16_t>(m[2 * j + 1][x]);
      }
    }
  }
};
const IdctPairs kIdctPairs;

#if defined(__SSE2__)

// Rows 2·ROWS and up of `f` and columns 2·COLS and up are zero.
template <int ROWS, int COLS>
void idct_pairs(const Block16& f, Block16& out) {
  const auto* in = reinterpret_cast<const __m128i*>(f.data());
  __m128i lo[ROWS], hi[ROWS];
  for (int j = 0; j < ROWS; ++j) {
    const __m128i a = _mm_load_si128(in + 2 * j), b = _mm_load_si128(in + 2 * j + 1);
    lo[j] = _mm_unpacklo_epi16(a, b);
    hi[j] = _mm_unpackhi_epi16(a, b);
  }
  const __m128i half = _mm_set1_epi32(16384);
  __m128i t[8];  // t[y]: T[y][u] for u = 0..7
  for (int y = 0; y < 8; ++y) {
    __m128i s0 = half, s1 = half;
    for (int j = 0; j < ROWS; ++j) {
      const __m128i p = _mm_load_si128(reinterpret_cast<const __m128i*>(kIdctPairs.pass1[j][y].data()));
      s0 = _mm_add_epi32(s0, _mm_madd_epi16(lo[j], p));
      if constexpr (COLS > 2) s1 = _mm_add_epi32(s1, _mm_madd_epi16(hi[j], p));
    }
    s0 = _mm_srai_epi32(s0, 15);
    s1 = COLS > 2 ? _mm_srai_epi32(s1, 15) : _mm_setzero_si128();
    t[y] = _mm_packs_epi32(s0, s1);
  }
  __m128i q0[COLS], q1[COLS];
  for (int j = 0; j < COLS; ++j) {
    q0[j] = _mm_load_si128(reinterpret_cast<const __m128i*>(kIdctPairs.pass2[j].data()));
    q1[j] = _mm_load_si128(reinterpret_cast<const __m128i*>(kIdctPairs.pass2[j].data() + 8));
  }
  const __m128i low = _mm_set1_epi16(-128), high = _mm_set1_epi16(127);
  auto* o = reinterpret_cast<__m128i*>(out.data());
  for (int y = 0; y < 8; ++y) {
    __m128i s0 = half, s1 = half;
    for (int j = 0; j < COLS; ++j) {
      __m128i pair;
      switch (j) {
        case 0: pair = _mm_shuffle_epi32(t[y], 0x00); break;
        case 1: pair = _mm_shuffle_epi32(t[y], 0x55); break;
        case 2: pair = _mm_shuffle_epi32(t[y], 0xAA); break;
        default: pair = _mm_shuffle_epi32(t[y], 0xFF); break;
      }
      s0 = _mm_add_epi32(s0, _mm_madd_epi16(pair, q0[j]));
      s1 = _mm_add_epi32(s1, _mm_madd_epi16(pair, q1[j]));
    }
    // Within 16 bits before the wrap to 9 bits and the clamp.
    __m128i v = _mm_packs_epi32(_mm_srai_epi32(s0, 15), _mm_srai_epi32(s1, 15));
    v = _mm_srai_epi16(_mm_slli_epi16(v, 7), 7);
    _mm_store_si128(o + y, _mm_min_epi16(_mm_max_epi16(v, low), high));
  }
}

#else

template <int ROWS, int COLS>
void idct_pairs(const Block16& f, Block16& out) {
  const auto& m = idct_matrix();
  std::array<std::int32_t, 64> t{};  // t[y][u]
  for (int y = 0; y < 8; ++y)
    for (int u = 0; u < 2 * COLS; ++u) {
      std::int32_t s = 16384;
      for (int v = 0; v < 2 * ROWS; ++v) s += f[v * 8 + u] * m[v][y];
      t[y * 8 + u] = s >> 15;
    }
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      std::int32_t s = 16384;
      for (int u = 0; u < 2 * COLS; ++u) s += t[y * 8 + u] * m[u][x];
      out[y * 8 + x] = static_cast<std::int16_t>(wrap9_clamp(s >> 15));
    }
}

#endif

using IdctPass = void (*)(const Block16&, Block16&);
template <int... I>
constexpr std::array<IdctPass, 16> idct_passes(std::integer_sequence<int, I...>) {
  return {&idct_pairs<I / 4 + 1, I % 4 + 1>...};
}
// By (pairs of rows - 1) × 4 + pairs of columns - 1.
constexpr std::array<IdctPass, 16> kIdctPasses = idct_passes(std::make_integer_sequence<int, 16>());

// `rows` and `cols` mark the rows and columns of `f` that hold a non-zero
// value; a block with nothing past its DC is flat.
void idct(const Block16& f, unsigned rows, unsigned cols, Block16& out) {
  if (((rows | cols) & ~1u) == 0) {
    const std::int32_t m00 = idct_matrix()[0][0];
    const std::int32_t t = (f[0] * m00 + 16384) >> 15;
    out.fill(static_cast<std::int16_t>(wrap9_clamp((t * m00 + 16384) >> 15)));
    return;
  }
  const auto pairs = [](unsigned mask) { return static_cast<unsigned>(std::bit_width(mask) + 1) / 2; };
  kIdctPasses[(pairs(rows) - 1) * 4 + pairs(cols) - 1](f, out);
}

// Block 0 carries Cr and block 1 Cb, as the console's decoder reads them:
// the red, green and blue offsets of each 2 × 2 pixels, then per pixel the
// luma plus the offset, wrapped to 9 bits, clamped and raised by 128.
void macroblock_to_rgba(const std::array<Block16, 6>& blocks, std::uint8_t* out, std::size_t stride) {
#if defined(__SSE2__)
  __m128i rc[8], gc[8], bc[8];
  const auto* cr = reinterpret_cast<const __m128i*>(blocks[0].data());
  const auto* cb = reinterpret_cast<const __m128i*>(blocks[1].data());
  const __m128i one = _mm_set1_epi16(1);
  const __m128i red = _mm_set1_epi32(359 | (128 << 16)), blue = _mm_set1_epi32(454 | (128 << 16));
  const __m128i green = _mm_set1_epi32(1 | (-183 * 65536));
  const __m128i g88 = _mm_set1_epi16(-88), mask31 = _mm_set1_epi16(~31), g128 = _mm_set1_epi16(128);
  for (int r = 0; r < 8; ++r) {
    const __m128i vr = _mm_load_si128(cr + r), vb = _mm_load_si128(cb + r);
    // (359·cr + 128) >> 8 and (454·cb + 128) >> 8 as (c, 1) · (k, 128).
    rc[r] = _mm_packs_epi32(_mm_srai_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(vr, one), red), 8),
                            _mm_srai_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(vr, one), red), 8));
    bc[r] = _mm_packs_epi32(_mm_srai_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(vb, one), blue), 8),
                            _mm_srai_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(vb, one), blue), 8));
    // (((-88·cb) & ~31) + 128 - 183·cr) >> 8; -88·cb fits 16 bits.
    const __m128i a = _mm_add_epi16(_mm_and_si128(_mm_mullo_epi16(vb, g88), mask31), g128);
    gc[r] = _mm_packs_epi32(_mm_srai_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(a, vr), green), 8),
                            _mm_srai_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(a, vr), green), 8));
  }
  const __m128i bias = _mm_set1_epi8(static_cast<char>(0x80)), opaque = _mm_set1_epi8(static_cast<char>(0xFF));
  // Luma plus offset, wrapped to 9 bits; 16 of them saturate to [-128, 127]
  // and move up by 128.
  const auto channel = [&](__m128i yl, __m128i yr, __m128i c) {
    const __m128i l = _mm_add_epi16(yl, _mm_unpacklo_epi16(c, c));
    const __m128i r = _mm_add_epi16(yr, _mm_unpackhi_epi16(c, c));
    return _mm_xor_si128(_mm_packs_epi16(_mm_srai_epi16(_mm_slli_epi16(l, 7), 7), _mm_srai_epi16(_mm_slli_epi16(r, 7), 7)),
                         bias);
  };
  for (int i = 0; i < 16; ++i) {
    const std::size_t quarter = i >= 8 ? 4 : 2;
    const __m128i yl = _mm_load_si128(reinterpret_cast<const __m128i*>(blocks[quarter].data()) + i % 8);
    const __m128i yr = _mm_load_si128(reinterpret_cast<const __m128i*>(blocks[quarter + 1].data()) + i % 8);
    const __m128i R = channel(yl, yr, rc[i / 2]), G = channel(yl, yr, gc[i / 2]), B = channel(yl, yr, bc[i / 2]);
    const __m128i rg0 = _mm_unpacklo_epi8(R, G), rg1 = _mm_unpackhi_epi8(R, G);
    const __m128i ba0 = _mm_unpacklo_epi8(B, opaque), ba1 = _mm_unpackhi_epi8(B, opaque);
    auto* row = reinterpret_cast<__m128i*>(out + static_cast<std::size_t>(i) * stride);
    _mm_storeu_si128(row, _mm_unpacklo_epi16(rg0, ba0));
    _mm_storeu_si128(row + 1, _mm_unpackhi_epi16(rg0, ba0));
    _mm_storeu_si128(row + 2, _mm_unpacklo_epi16(rg1, ba1));
    _mm_storeu_si128(row + 3, _mm_unpackhi_epi16(rg1, ba1));
  }
#else
  for (std::size_t i = 0; i < 16; ++i) {
    std::uint8_t* row = out + i * stride;
    for (std::size_t j = 0; j < 16; ++j) {
      const std::int32_t y = blocks[2 + (i >= 8 ? 2 : 0) + (j >= 8 ? 1 : 0)][(i % 8) * 8 + j % 8];
      const std::size_t c = (i / 2) * 8 + j / 2;
      const std::int32_t cr = blocks[0][c], cb = blocks[1][c];
      row[j * 4 + 0] = static_cast<std::uint8_t>(wrap9_clamp(y + ((359 * cr + 128) >> 8)) + 128);
      row[j * 4 + 1] = static_cast<std::uint8_t>(wrap9_clamp(y + ((((-88 * cb) & ~31) - 183 * cr + 128) >> 8)) + 128);
      row[j * 4 + 2] = static_cast<std::uint8_t>(wrap9_clamp(y + ((454 * cb + 128) >> 8)) + 128);
      row[j * 4 + 3] = 255;
    }
  }
#endif
}

}  // namespace

std::expected<MdecFrameStats, MdecError> decode_mdec_frame(std::span<const std::uint8_t> frame, std::uint16_t width,
                                                           std::uint16_t height, std::span<std::uint8_t> rgba) {
  assert(rgba.size() >= static_cast<std::size_t>(width) * height * 4);
  if (frame.size() < 8) return std::unexpected(MdecError{MdecErrorKind::ShortHeader});
  const auto u16 = [&](std::size_t o) { return static_cast<std::uint16_t>(frame[o] | (frame[o + 1] << 8)); };
  const std::uint16_t magic = u16(2);
  if (magic != 0x3800) return std::unexpected(MdecError{MdecErrorKind::BadMagic, magic});
  const std::uint16_t version = u16(6);
  if (version < 1 || version > 3) return std::unexpected(MdecError{MdecErrorKind::BadVersion, version});
  const std::int32_t q = frame[4] & 63;

  MdecFrameStats stats;
  stats.scale_word = u16(4);
  stats.version = version;
  const std::uint64_t cols = (width + 15u) / 16u;
  const std::uint64_t rows = (height + 15u) / 16u;
  stats.macroblocks = cols * rows;
  const std::uint64_t total_bits = static_cast<std::uint64_t>(frame.size() - 8) * 8;

  // Scan position → quantiser step; at scale 0 every step is 0.
  std::array<std::int32_t, 64> steps{};
  for (std::size_t k = 0; k < 64; ++k) steps[k] = kQuantZigzag[k] * q;
  const auto& lookup = code_lookup();
  MdecBitReader br(frame.subspan(8));
  std::array<std::int32_t, 3> predictors{};  // Cr, Cb, Y
  alignas(16) Block16 coef{};
  alignas(16) std::array<Block16, 6> blocks;
  alignas(16) std::array<std::uint8_t, 16 * 16 * 4> edge{};
  std::uint64_t codes = 0;

  for (std::uint64_t n = 0; n < stats.macroblocks; ++n) {
    for (std::uint8_t b = 0; b < 6; ++b) {
      std::int32_t dc = 0;
      br.fill();
      if (version == 3) {
        const DcSizeCode size = (b < 2 ? kDcSizes.chroma : kDcSizes.luma)[br.peek(8)];
        if (size.length == 0) return std::unexpected(MdecError{MdecErrorKind::NoCode, 0, n, b});
        br.skip(size.length);
        std::int32_t diff = 0;
        if (size.size > 0) {
          const auto v = static_cast<std::int32_t>(br.take(size.size));
          diff = (v >> (size.size - 1)) == 0 ? v - ((1 << size.size) - 1) : v;
        }
        std::int32_t& p = predictors[b < 2 ? b : 2];
        p = wrap10(p + 4 * diff);
        dc = p;
      } else {
        dc = wrap10(static_cast<std::int32_t>(br.take(10)));
      }
      const std::int32_t c0 = dc > 0 ? dc * 32 - 8 : dc < 0 ? dc * 32 + 8 : 0;
      coef[0] = static_cast<std::int16_t>(c0);
      const unsigned dc_mark = c0 != 0 ? 1u : 0u;
      unsigned row_mask = dc_mark, col_mask = dc_mark;
      codes += 2;
      int k = 0;
      for (;;) {
        br.fill();
        const FastCode e = kFastCodes.t[br.peek(kFastCodeBits)];
        int run = 0;
        std::int32_t level = 0;
        if (e.kind == FastKind::RunLevel) [[likely]] {
          br.skip(e.length);
          run = e.run;
          level = e.level;
        } else if (e.kind == FastKind::EndOfBlock) {
          br.skip(e.length);
          break;
        } else if (e.kind == FastKind::Escape) {
          br.skip(e.length);
          run = static_cast<int>(br.take(6));
          level = wrap10(static_cast<std::int32_t>(br.take(10)));
        } else {
          const CodeEntry c = unpack_code(lookup[br.peek(16)]);
          if (c.kind == CodeKind::None) return std::unexpected(MdecError{MdecErrorKind::NoCode, 0, n, b});
          br.skip(c.length);
          run = c.run;
          level = br.take(1) != 0 ? -static_cast<std::int32_t>(c.level) : c.level;
        }
        k += run + 1;
        if (k > 63) return std::unexpected(MdecError{MdecErrorKind::TooManyCoefficients, 0, n, b});
        const std::int32_t m = steps[static_cast<std::size_t>(k)];
        std::int32_t value = 0;
        if (m != 0) [[likely]] {
          value = ((level * m) & ~7) * 2;
          if (level > 0) value -= 8;
          if (level < 0) value += 8;
        } else {
          value = level * 32;
        }
        value = std::clamp(value, -16384, 16383);
        const std::uint8_t pos = kZigzag[static_cast<std::size_t>(k)];
        // A position written twice cannot happen: the scan index only grows.
        coef[pos] = static_cast<std::int16_t>(value);
        const unsigned mark = value != 0 ? 1u : 0u;
        row_mask |= mark << (pos >> 3);
        col_mask |= mark << (pos & 7);
        ++codes;
      }
      if (br.used() > total_bits) return std::unexpected(MdecError{MdecErrorKind::Truncated, 0, n, 0});
      idct(coef, row_mask, col_mask, blocks[b]);
      // Only the marked rows hold values: clearing them leaves the block
      // all zero for the next one.
      for (unsigned r = 0; r < 8; ++r) {
        if (row_mask & (1u << r)) std::memset(&coef[r * 8], 0, 16);
      }
      coef[0] = 0;
    }
    const std::uint64_t x0 = 16 * (n / rows);
    const std::uint64_t y0 = 16 * (n % rows);
    const std::uint64_t w = std::min<std::uint64_t>(16, width - x0);
    const std::uint64_t h = std::min<std::uint64_t>(16, height - y0);
    std::uint8_t* at = rgba.data() + (y0 * width + x0) * 4;
    if (w == 16 && h == 16) {
      macroblock_to_rgba(blocks, at, static_cast<std::size_t>(width) * 4);
    } else {
      macroblock_to_rgba(blocks, edge.data(), 64);
      for (std::uint64_t i = 0; i < h; ++i) std::memcpy(at + i * width * 4, &edge[i * 64], w * 4);
    }
  }
  stats.bits_used = br.used();
  stats.codes = codes;
  return stats;
}

}  // namespace tw::core::movie
