#include "tw-core/movie/mdec_encode.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <numbers>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "tw-core/movie/mdec_tables.hpp"

namespace tw::core::movie {

namespace {

const std::array<std::array<float, 8>, 8>& dct_basis() {
  static const std::array<std::array<float, 8>, 8> c = [] {
    std::array<std::array<float, 8>, 8> r{};
    for (int u = 0; u < 8; ++u) {
      for (int x = 0; x < 8; ++x) {
        const double v = u == 0 ? 0.3535533905932738 : 0.5 * std::cos((2.0 * x + 1.0) * u * std::numbers::pi / 16.0);
        r[u][x] = static_cast<float>(v);
      }
    }
    return r;
  }();
  return c;
}

// F[v][u] = Σ_y C[v][y] (Σ_x f[y][x] C[u][x]), each sum taken from 0 in
// the order of its index; rows of `f` lie `stride` floats apart. The vector
// form computes four u at once with the same operations in the same order,
// so the results are the same floats.
void forward_dct(const float* f, std::size_t stride, float* out) {
  const auto& c = dct_basis();
#if defined(__SSE2__)
  // ct[x][u] = C[u][x]
  static const std::array<std::array<float, 8>, 8> ct = [&] {
    std::array<std::array<float, 8>, 8> t{};
    for (std::size_t u = 0; u < 8; ++u)
      for (std::size_t x = 0; x < 8; ++x) t[x][u] = c[u][x];
    return t;
  }();
  __m128 rows[8][2];  // rows[y]: Σ_x f[y][x] C[u][x] for u = 0..7
  for (std::size_t y = 0; y < 8; ++y) {
    __m128 s0 = _mm_setzero_ps(), s1 = _mm_setzero_ps();
    for (std::size_t x = 0; x < 8; ++x) {
      const __m128 v = _mm_set1_ps(f[y * stride + x]);
      s0 = _mm_add_ps(s0, _mm_mul_ps(v, _mm_loadu_ps(ct[x].data())));
      s1 = _mm_add_ps(s1, _mm_mul_ps(v, _mm_loadu_ps(ct[x].data() + 4)));
    }
    rows[y][0] = s0;
    rows[y][1] = s1;
  }
  for (std::size_t v = 0; v < 8; ++v) {
    __m128 s0 = _mm_setzero_ps(), s1 = _mm_setzero_ps();
    for (std::size_t y = 0; y < 8; ++y) {
      const __m128 k = _mm_set1_ps(c[v][y]);
      s0 = _mm_add_ps(s0, _mm_mul_ps(k, rows[y][0]));
      s1 = _mm_add_ps(s1, _mm_mul_ps(k, rows[y][1]));
    }
    _mm_storeu_ps(out + v * 8, s0);
    _mm_storeu_ps(out + v * 8 + 4, s1);
  }
#else
  std::array<float, 64> rows{};  // rows[y][u]
  for (std::size_t y = 0; y < 8; ++y) {
    for (std::size_t u = 0; u < 8; ++u) {
      float s = 0;
      for (std::size_t x = 0; x < 8; ++x) s += f[y * stride + x] * c[u][x];
      rows[y * 8 + u] = s;
    }
  }
  for (std::size_t v = 0; v < 8; ++v) {
    for (std::size_t u = 0; u < 8; ++u) {
      float s = 0;
      for (std::size_t y = 0; y < 8; ++y) s += c[v][y] * rows[y * 8 + u];
      out[v * 8 + u] = s;
    }
  }
#endif
}

// One macroblock's 16 × 16 RGBA pixels (64 bytes a row) as luma - 128 and
// the Cb and Cr of each 2 × 2 pixels: a quarter of each pixel's share,
// summed from 0 in pixel order (row by row, left to right).
void macroblock_planes(const std::uint8_t* px, std::array<float, 256>& luma, std::array<float, 64>& cb,
                       std::array<float, 64>& cr) {
#if defined(__SSE2__)
  const __m128i byte = _mm_set1_epi32(0xFF);
  const __m128 ky_r = _mm_set1_ps(0.299f), ky_g = _mm_set1_ps(0.587f), ky_b = _mm_set1_ps(0.114f),
               k128 = _mm_set1_ps(128.0f);
  const __m128 kb_r = _mm_set1_ps(-0.168736f), kb_g = _mm_set1_ps(0.331264f), kr_g = _mm_set1_ps(0.418688f),
               kr_b = _mm_set1_ps(0.081312f), half = _mm_set1_ps(0.5f), quarter = _mm_set1_ps(0.25f);
  for (std::size_t i = 0; i < 16; ++i) {
    __m128 b_share[4], r_share[4];
    for (std::size_t g = 0; g < 4; ++g) {
      const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(px + i * 64 + g * 16));
      const __m128 R = _mm_cvtepi32_ps(_mm_and_si128(p, byte));
      const __m128 G = _mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(p, 8), byte));
      const __m128 B = _mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(p, 16), byte));
      const __m128 y = _mm_sub_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(ky_r, R), _mm_mul_ps(ky_g, G)), _mm_mul_ps(ky_b, B)), k128);
      _mm_storeu_ps(luma.data() + i * 16 + g * 4, y);
      b_share[g] = _mm_mul_ps(_mm_add_ps(_mm_sub_ps(_mm_mul_ps(kb_r, R), _mm_mul_ps(kb_g, G)), _mm_mul_ps(half, B)), quarter);
      r_share[g] = _mm_mul_ps(_mm_sub_ps(_mm_sub_ps(_mm_mul_ps(half, R), _mm_mul_ps(kr_g, G)), _mm_mul_ps(kr_b, B)), quarter);
    }
    float* cb_row = cb.data() + (i / 2) * 8;
    float* cr_row = cr.data() + (i / 2) * 8;
    for (std::size_t h = 0; h < 2; ++h) {
      // Pixels 8h .. 8h + 7: the left and right ones of four pairs.
      const __m128 bl = _mm_shuffle_ps(b_share[2 * h], b_share[2 * h + 1], _MM_SHUFFLE(2, 0, 2, 0));
      const __m128 br = _mm_shuffle_ps(b_share[2 * h], b_share[2 * h + 1], _MM_SHUFFLE(3, 1, 3, 1));
      const __m128 rl = _mm_shuffle_ps(r_share[2 * h], r_share[2 * h + 1], _MM_SHUFFLE(2, 0, 2, 0));
      const __m128 rr = _mm_shuffle_ps(r_share[2 * h], r_share[2 * h + 1], _MM_SHUFFLE(3, 1, 3, 1));
      const __m128 b0 = i % 2 == 0 ? _mm_setzero_ps() : _mm_loadu_ps(cb_row + 4 * h);
      const __m128 r0 = i % 2 == 0 ? _mm_setzero_ps() : _mm_loadu_ps(cr_row + 4 * h);
      _mm_storeu_ps(cb_row + 4 * h, _mm_add_ps(_mm_add_ps(b0, bl), br));
      _mm_storeu_ps(cr_row + 4 * h, _mm_add_ps(_mm_add_ps(r0, rl), rr));
    }
  }
#else
  cb.fill(0);
  cr.fill(0);
  for (std::size_t i = 0; i < 16; ++i) {
    for (std::size_t j = 0; j < 16; ++j) {
      const std::uint8_t* p = px + i * 64 + j * 4;
      const float R = p[0], G = p[1], B = p[2];
      luma[i * 16 + j] = 0.299f * R + 0.587f * G + 0.114f * B - 128.0f;
      const std::size_t ci = (i / 2) * 8 + j / 2;
      cb[ci] += (-0.168736f * R - 0.331264f * G + 0.5f * B) * 0.25f;
      cr[ci] += (0.5f * R - 0.418688f * G - 0.081312f * B) * 0.25f;
    }
  }
#endif
}

// Nearest integer, halves away from zero (as std::round), without a libm
// call: the fraction v - trunc(v) is exact in single precision.
inline std::int32_t round_away(float v) {
  if (!(v > -1e9f)) return -1000000000;
  if (v > 1e9f) return 1000000000;
  auto i = static_cast<std::int32_t>(v);
  const float frac = v - static_cast<float>(i);
  if (frac >= 0.5f) ++i;
  if (frac <= -0.5f) --i;
  return i;
}

// 16-bit little-endian words, most significant bit first.
class MdecBitWriter {
 public:
  explicit MdecBitWriter(Bytes& out) : out_(out), pos_(out.size()) {}
  // Room for `bytes` more without a check per word.
  void reserve(std::size_t bytes) {
    if (out_.size() < pos_ + bytes) out_.resize(std::max(out_.size() * 2, pos_ + bytes));
  }
  // n from 1 to 32.
  void put(std::uint32_t value, unsigned n) {
    acc_ = (acc_ << n) | (value & ((std::uint64_t{1} << n) - 1));
    bits_ += n;
    while (bits_ >= 16) {
      bits_ -= 16;
      const auto word = static_cast<std::uint16_t>(acc_ >> bits_);
      out_[pos_] = static_cast<std::uint8_t>(word);
      out_[pos_ + 1] = static_cast<std::uint8_t>(word >> 8);
      pos_ += 2;
    }
  }
  // Pads the last word with zeros; the bytes end there.
  void finish() {
    if (bits_ > 0) put(0, 16 - bits_);
    out_.resize(pos_);
  }

 private:
  Bytes& out_;
  std::size_t pos_;
  std::uint64_t acc_ = 0;
  unsigned bits_ = 0;
};

// Adds up what a frame would take without writing it.
struct MdecBitCount {
  std::uint64_t bits = 0;
  void put(std::uint32_t, unsigned n) { bits += n; }
};

// A block's coefficients in scan order.
using ScanBlock = std::array<float, 64>;

std::vector<ScanBlock> in_scan_order(const AnalysedFrame& frame) {
  std::vector<ScanBlock> out(frame.blocks.size());
  for (std::size_t b = 0; b < out.size(); ++b)
    for (std::size_t k = 0; k < 64; ++k) out[b][k] = frame.blocks[b][kZigzag[k]];
  return out;
}

struct ScaleSteps {
  std::uint16_t scale = 1;
  std::array<float, 64> steps{};
  std::array<float, 64> zero_below{};  // well inside half a step
  explicit ScaleSteps(std::uint16_t s) : scale(std::clamp<std::uint16_t>(s, 1, 63)) {
    for (std::size_t k = 0; k < 64; ++k) {
      steps[k] = static_cast<float>(kQuantZigzag[k] * scale) * 0.125f;
      zero_below[k] = steps[k] * 0.499f;
    }
  }
};

// A block's levels at one scale, and the scan positions (1 to 63) where
// they are not 0. A coefficient well inside half a step has level 0 without
// dividing (the correctly rounded quotient stays below 0.5); any other is
// divided by its step, rounded half away from zero and clamped to ±511.
struct BlockLevels {
  alignas(16) std::array<std::int32_t, 64> level;
  std::uint64_t nonzero = 0;
};

void quantise_block(const ScanBlock& f, const ScaleSteps& s, BlockLevels& out) {
  out.nonzero = 0;
#if defined(__SSE2__)
  const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
  const __m128 top = _mm_set1_ps(511.0f), bottom = _mm_set1_ps(-511.0f);
  const __m128 half = _mm_set1_ps(0.5f), minus_half = _mm_set1_ps(-0.5f);
  for (std::size_t g = 0; g < 16; ++g) {
    const __m128 v = _mm_loadu_ps(f.data() + 4 * g);
    const int candidates = _mm_movemask_ps(_mm_cmpnle_ps(_mm_and_ps(v, magnitude), _mm_loadu_ps(s.zero_below.data() + 4 * g)));
    if (candidates == 0) continue;
    // Clamping before rounding gives the same levels, and takes a NaN to
    // -511 as the rounding's lower bound does (max keeps its second operand).
    const __m128 q = _mm_min_ps(_mm_max_ps(_mm_div_ps(v, _mm_loadu_ps(s.steps.data() + 4 * g)), bottom), top);
    __m128i i = _mm_cvttps_epi32(q);
    const __m128 frac = _mm_sub_ps(q, _mm_cvtepi32_ps(i));
    i = _mm_sub_epi32(i, _mm_castps_si128(_mm_cmpge_ps(frac, half)));
    i = _mm_add_epi32(i, _mm_castps_si128(_mm_cmple_ps(frac, minus_half)));
    _mm_store_si128(reinterpret_cast<__m128i*>(out.level.data() + 4 * g), i);
    const int zero = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(i, _mm_setzero_si128())));
    out.nonzero |= static_cast<std::uint64_t>(candidates & ~zero) << (4 * g);
  }
#else
  for (std::size_t k = 0; k < 64; ++k) {
    if (std::fabs(f[k]) <= s.zero_below[k]) continue;
    out.level[k] = std::clamp(round_away(f[k] / s.steps[k]), -511, 511);
    if (out.level[k] != 0) out.nonzero |= std::uint64_t{1} << k;
  }
#endif
  out.nonzero &= ~std::uint64_t{1};
}

// One block: the DC as 10 bits, each non-zero level as its code and sign
// (or an escape with run and level), then the end of the block. Returns
// the count of values (2 for the DC and end, one a level).
template <class Out>
std::uint64_t code_block(const ScanBlock& f, const ScaleSteps& s, Out& out) {
  const auto& codes = run_level_codes();
  const std::int32_t dc = std::clamp(round_away(f[0] * 0.5f), -512, 511);
  out.put(static_cast<std::uint32_t>(dc), 10);
  BlockLevels levels;
  quantise_block(f, s, levels);
  unsigned last = 0;
  std::uint64_t n = 2;
  for (std::uint64_t m = levels.nonzero; m != 0; m &= m - 1, ++n) {
    const auto k = static_cast<unsigned>(std::countr_zero(m));
    const std::int32_t level = levels.level[k];
    const unsigned run = k - last - 1;
    last = k;
    const auto mag = static_cast<unsigned>(level < 0 ? -level : level);
    if (mag <= 40 && run < 32 && codes[run][mag].length != 0) {
      const RunLevelCode& code = codes[run][mag];
      out.put((static_cast<std::uint32_t>(code.bits) << 1) | (level < 0 ? 1u : 0u), code.length + 1u);
    } else {
      out.put((0b000001u << 16) | (run << 10) | (static_cast<std::uint32_t>(level) & 0x3FF), 22);
    }
  }
  out.put(0b10, 2);
  return n;
}

std::uint16_t run_length_size_of(std::uint64_t values) {
  return static_cast<std::uint16_t>(std::min<std::uint64_t>((values + 63) / 64 * 32, 0xFFFF));
}

MdecEncodedFrame encode_scan_blocks(const std::vector<ScanBlock>& blocks, const ScaleSteps& s) {
  MdecEncodedFrame out;
  out.bytes.resize(8);
  MdecBitWriter w(out.bytes);
  w.reserve(blocks.size() * 16);
  std::uint64_t n = 0;
  // A block takes at most 10 + 63 × 22 + 2 bits.
  constexpr std::size_t kMostBlockBytes = (10 + 63 * 22 + 2) / 8 + 2;
  for (const ScanBlock& f : blocks) {
    w.reserve(kMostBlockBytes);
    n += code_block(f, s, w);
  }
  w.reserve(4);
  w.put(511, 10);
  w.finish();

  out.scale = s.scale;
  out.run_length_size = run_length_size_of(n);
  store_u16le(out.bytes.data(), out.run_length_size);
  store_u16le(out.bytes.data() + 2, 0x3800);
  store_u16le(out.bytes.data() + 4, s.scale);
  store_u16le(out.bytes.data() + 6, 2);
  while (out.bytes.size() % 4 != 0) out.bytes.push_back(0);
  return out;
}

// What `encode_scan_blocks` would make: its byte count and run-length size.
std::pair<std::size_t, std::uint16_t> measure_scan_blocks(const std::vector<ScanBlock>& blocks, const ScaleSteps& s) {
  MdecBitCount count;
  std::uint64_t n = 0;
  for (const ScanBlock& f : blocks) n += code_block(f, s, count);
  const std::uint64_t words = (count.bits + 10 + 15) / 16;
  return {(8 + 2 * words + 3) / 4 * 4, run_length_size_of(n)};
}

// The frame's blocks (see AnalysedFrame), each row-major or in scan order.
void analyse_blocks(std::span<const std::uint8_t> rgba, std::uint16_t width, std::uint16_t height, bool scan_order,
                    std::vector<std::array<float, 64>>& blocks) {
  const std::size_t cols = (width + 15u) / 16u;
  const std::size_t rows = (height + 15u) / 16u;
  blocks.resize(cols * rows * 6);
  if (width == 0 || height == 0) return;
  std::array<float, 256> luma{};
  std::array<float, 64> cb{}, cr{}, dct{};
  std::array<std::uint8_t, 16 * 16 * 4> px{};
  for (std::size_t c = 0; c < cols; ++c) {
    for (std::size_t r = 0; r < rows; ++r) {
      // The macroblock's pixels, the picture's last row and column repeated
      // past its edges.
      for (std::size_t i = 0; i < 16; ++i) {
        const std::size_t y = std::min<std::size_t>(height - 1u, 16 * r + i);
        const std::uint8_t* line = rgba.data() + y * width * 4;
        if (16 * c + 16 <= width) {
          std::memcpy(&px[i * 64], line + 16 * c * 4, 64);
          continue;
        }
        for (std::size_t j = 0; j < 16; ++j) {
          const std::size_t x = std::min<std::size_t>(width - 1u, 16 * c + j);
          std::memcpy(&px[i * 64 + j * 4], line + x * 4, 4);
        }
      }
      macroblock_planes(px.data(), luma, cb, cr);
      auto* out = &blocks[(c * rows + r) * 6];
      for (std::size_t b = 0; b < 6; ++b) {
        const float* in = b == 0 ? cr.data() : b == 1 ? cb.data() : luma.data() + ((b - 2) >> 1) * 8 * 16 + ((b - 2) & 1) * 8;
        if (!scan_order) {
          forward_dct(in, b < 2 ? 8 : 16, out[b].data());
          continue;
        }
        forward_dct(in, b < 2 ? 8 : 16, dct.data());
        for (std::size_t k = 0; k < 64; ++k) out[b][k] = dct[kZigzag[k]];
      }
    }
  }
}

}  // namespace

AnalysedFrame analyse_frame(std::span<const std::uint8_t> rgba, std::uint16_t width, std::uint16_t height) {
  AnalysedFrame frame;
  frame.width = width;
  frame.height = height;
  analyse_blocks(rgba, width, height, false, frame.blocks);
  return frame;
}

MdecEncodedFrame encode_mdec_bitstream(const AnalysedFrame& frame, std::uint16_t scale) {
  return encode_scan_blocks(in_scan_order(frame), ScaleSteps(scale));
}

std::optional<MdecEncodedFrame> encode_frame_to_budget(std::span<const std::uint8_t> rgba, std::uint16_t width,
                                                       std::uint16_t height, std::size_t budget) {
  std::vector<ScanBlock> blocks;
  analyse_blocks(rgba, width, height, true, blocks);
  // The scales are tried by their sizes alone; only the one chosen is written.
  int lo = 1, hi = 63, best = 0;
  while (lo <= hi) {
    const int mid = (lo + hi) / 2;
    const auto [bytes, run_length_size] = measure_scan_blocks(blocks, ScaleSteps(static_cast<std::uint16_t>(mid)));
    if (bytes <= budget && run_length_size <= 7168) {
      best = mid;
      if (mid == 1) break;
      hi = mid - 1;
    } else {
      lo = mid + 1;
    }
  }
  if (best == 0) return std::nullopt;
  return encode_scan_blocks(blocks, ScaleSteps(static_cast<std::uint16_t>(best)));
}

}  // namespace tw::core::movie
