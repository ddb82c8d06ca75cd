#include "tw-core/movie/mdec_encode.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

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

// F[v][u] = Σ C[v][y] f[y][x] C[u][x].
void forward_dct(const std::array<float, 64>& f, std::array<float, 64>& out) {
  const auto& c = dct_basis();
  std::array<float, 64> rows{};  // rows[y][u] = Σ_x f[y][x] C[u][x]
  for (int y = 0; y < 8; ++y) {
    for (int u = 0; u < 8; ++u) {
      float s = 0;
      for (int x = 0; x < 8; ++x) s += f[y * 8 + x] * c[u][x];
      rows[y * 8 + u] = s;
    }
  }
  for (int v = 0; v < 8; ++v) {
    for (int u = 0; u < 8; ++u) {
      float s = 0;
      for (int y = 0; y < 8; ++y) s += c[v][y] * rows[y * 8 + u];
      out[v * 8 + u] = s;
    }
  }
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

class BitWriter {
 public:
  explicit BitWriter(Bytes& out) : out_(out) {}
  void put(std::uint32_t value, unsigned n) {
    for (unsigned i = n; i-- > 0;) {
      word_ = static_cast<std::uint16_t>((word_ << 1) | ((value >> i) & 1));
      if (++bits_ == 16) flush_word();
    }
  }
  void finish() {
    if (bits_ == 0) return;
    word_ = static_cast<std::uint16_t>(word_ << (16 - bits_));
    flush_word();
  }

 private:
  void flush_word() {
    out_.push_back(static_cast<std::uint8_t>(word_));
    out_.push_back(static_cast<std::uint8_t>(word_ >> 8));
    word_ = 0;
    bits_ = 0;
  }
  Bytes& out_;
  std::uint16_t word_ = 0;
  unsigned bits_ = 0;
};

}  // namespace

AnalysedFrame analyse_frame(std::span<const std::uint8_t> rgba, std::uint16_t width, std::uint16_t height) {
  AnalysedFrame frame;
  frame.width = width;
  frame.height = height;
  const std::size_t cols = (width + 15u) / 16u;
  const std::size_t rows = (height + 15u) / 16u;
  frame.blocks.resize(cols * rows * 6);
  if (width == 0 || height == 0) return frame;
  std::array<float, 256> luma{};
  std::array<float, 64> cb{}, cr{}, block{};
  for (std::size_t c = 0; c < cols; ++c) {
    for (std::size_t r = 0; r < rows; ++r) {
      cb.fill(0);
      cr.fill(0);
      for (std::size_t i = 0; i < 16; ++i) {
        const std::size_t y = std::min<std::size_t>(height - 1u, 16 * r + i);
        for (std::size_t j = 0; j < 16; ++j) {
          const std::size_t x = std::min<std::size_t>(width - 1u, 16 * c + j);
          const std::uint8_t* p = rgba.data() + (y * width + x) * 4;
          const float R = p[0], G = p[1], B = p[2];
          luma[i * 16 + j] = 0.299f * R + 0.587f * G + 0.114f * B - 128.0f;
          const std::size_t ci = (i / 2) * 8 + j / 2;
          cb[ci] += (-0.168736f * R - 0.331264f * G + 0.5f * B) * 0.25f;
          cr[ci] += (0.5f * R - 0.418688f * G - 0.081312f * B) * 0.25f;
        }
      }
      auto* out = &frame.blocks[(c * rows + r) * 6];
      forward_dct(cr, out[0]);
      forward_dct(cb, out[1]);
      for (int q = 0; q < 4; ++q) {
        const std::size_t oy = (q >> 1) * 8, ox = (q & 1) * 8;
        for (std::size_t i = 0; i < 8; ++i)
          for (std::size_t j = 0; j < 8; ++j) block[i * 8 + j] = luma[(oy + i) * 16 + ox + j];
        forward_dct(block, out[2 + q]);
      }
    }
  }
  return frame;
}

MdecEncodedFrame encode_mdec_bitstream(const AnalysedFrame& frame, std::uint16_t scale) {
  const std::uint16_t s = std::clamp<std::uint16_t>(scale, 1, 63);
  const auto& codes = run_level_codes();
  std::array<float, 64> steps{};
  std::array<float, 64> zero_below{};
  for (std::size_t k = 0; k < 64; ++k) {
    steps[k] = static_cast<float>(kQuantZigzag[k] * s) * 0.125f;
    zero_below[k] = steps[k] * 0.499f;
  }

  MdecEncodedFrame out;
  out.bytes.reserve(8 + frame.blocks.size() * 8);
  out.bytes.resize(8);
  BitWriter w(out.bytes);
  std::uint64_t n = 0;
  for (const auto& f : frame.blocks) {
    n += 2;
    const std::int32_t dc = std::clamp(round_away(f[0] * 0.5f), -512, 511);
    w.put(static_cast<std::uint32_t>(dc) & 0x3FF, 10);
    unsigned run = 0;
    for (std::size_t k = 1; k < 64; ++k) {
      const float coef = f[kZigzag[k]];
      // Well inside half a step the level is 0 without dividing: the
      // correctly rounded quotient stays below 0.5.
      if (std::fabs(coef) <= zero_below[k]) {
        ++run;
        continue;
      }
      const std::int32_t level = std::clamp(round_away(coef / steps[k]), -511, 511);
      if (level == 0) {
        ++run;
        continue;
      }
      ++n;
      const auto mag = static_cast<unsigned>(level < 0 ? -level : level);
      if (mag <= 40 && run < 32 && codes[run][mag].length != 0) {
        const RunLevelCode& code = codes[run][mag];
        w.put(code.bits, code.length);
        w.put(level < 0 ? 1 : 0, 1);
      } else {
        w.put(0b000001, 6);
        w.put(run, 6);
        w.put(static_cast<std::uint32_t>(level) & 0x3FF, 10);
      }
      run = 0;
    }
    w.put(0b10, 2);
  }
  w.put(511, 10);
  w.finish();

  out.scale = s;
  const std::uint64_t rl = (n + 63) / 64 * 32;
  out.run_length_size = static_cast<std::uint16_t>(std::min<std::uint64_t>(rl, 0xFFFF));
  store_u16le(out.bytes.data(), out.run_length_size);
  store_u16le(out.bytes.data() + 2, 0x3800);
  store_u16le(out.bytes.data() + 4, s);
  store_u16le(out.bytes.data() + 6, 2);
  while (out.bytes.size() % 4 != 0) out.bytes.push_back(0);
  return out;
}

std::optional<MdecEncodedFrame> encode_frame_to_budget(std::span<const std::uint8_t> rgba, std::uint16_t width,
                                                       std::uint16_t height, std::size_t budget) {
  const AnalysedFrame frame = analyse_frame(rgba, width, height);
  int lo = 1, hi = 63;
  std::optional<MdecEncodedFrame> best;
  while (lo <= hi) {
    const int mid = (lo + hi) / 2;
    MdecEncodedFrame e = encode_mdec_bitstream(frame, static_cast<std::uint16_t>(mid));
    if (e.bytes.size() <= budget && e.run_length_size <= 7168) {
      best = std::move(e);
      if (mid == 1) break;
      hi = mid - 1;
    } else {
      lo = mid + 1;
    }
  }
  return best;
}

}  // namespace tw::core::movie
