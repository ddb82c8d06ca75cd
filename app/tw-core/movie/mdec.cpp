#include "tw-core/movie/mdec.hpp"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstring>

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
// last whole word.
class BitReader {
 public:
  explicit BitReader(std::span<const std::uint8_t> data) : data_(data), words_(data.size() / 2) {}

  std::uint32_t peek(unsigned n) {
    refill();
    return static_cast<std::uint32_t>(buffer_ >> (64 - n));
  }
  void skip(unsigned n) {
    buffer_ <<= n;
    count_ -= n;
    used_ += n;
  }
  std::uint32_t read(unsigned n) {
    const std::uint32_t v = peek(n);
    skip(n);
    return v;
  }
  std::uint64_t used() const { return used_; }

 private:
  void refill() {
    while (count_ <= 48) {
      std::uint64_t word = 0;
      if (next_ < words_) {
        word = static_cast<std::uint64_t>(data_[2 * next_] | (data_[2 * next_ + 1] << 8));
        ++next_;
      }
      buffer_ |= word << (48 - count_);
      count_ += 16;
    }
  }
  std::span<const std::uint8_t> data_;
  std::size_t words_;
  std::size_t next_ = 0;
  std::uint64_t buffer_ = 0;
  unsigned count_ = 0;
  std::uint64_t used_ = 0;
};

std::int32_t wrap9(std::int32_t v) { return ((v & 0x1FF) ^ 0x100) - 0x100; }
std::int32_t wrap10(std::int32_t v) { return ((v & 0x3FF) ^ 0x200) - 0x200; }

// A value's low 9 bits as two's complement, clamped to [-128, 127] and
// raised by 128: a function of v & 511 alone.
struct ByteTable {
  std::array<std::uint8_t, 512> t{};
  ByteTable() {
    for (std::int32_t v = 0; v < 512; ++v) t[static_cast<std::size_t>(v)] = static_cast<std::uint8_t>(std::clamp(wrap9(v), -128, 127) + 128);
  }
};
const ByteTable kToByte;
inline std::uint8_t to_byte(std::int32_t v) { return kToByte.t[static_cast<std::size_t>(v & 511)]; }

// Size of a version-3 DC difference; -1 when no code matches.
int dc_size(BitReader& br, bool chroma) {
  const std::uint32_t b = br.peek(8);
  if (!chroma) {
    if ((b >> 6) == 0b00) return br.skip(2), 1;
    if ((b >> 6) == 0b01) return br.skip(2), 2;
    if ((b >> 5) == 0b100) return br.skip(3), 0;
    if ((b >> 5) == 0b101) return br.skip(3), 3;
    if ((b >> 5) == 0b110) return br.skip(3), 4;
    for (int len = 4; len <= 7; ++len) {
      // len - 1 ones and a zero: sizes 5..8.
      const std::uint32_t prefix = b >> (8 - len);
      if (prefix == ((1u << len) - 2)) return br.skip(static_cast<unsigned>(len)), len + 1;
    }
    return -1;
  }
  if ((b >> 6) == 0b00) return br.skip(2), 0;
  if ((b >> 6) == 0b01) return br.skip(2), 1;
  if ((b >> 6) == 0b10) return br.skip(2), 2;
  for (int len = 3; len <= 8; ++len) {
    const std::uint32_t prefix = b >> (8 - len);
    if (prefix == ((1u << len) - 2)) return br.skip(static_cast<unsigned>(len)), len;
  }
  return -1;
}

// Only the non-zero coefficients (listed by row-major position, DC first)
// enter the first pass, and only the columns they fill the second: an
// all-zero column gives zero in the first pass and adds nothing in the
// second. Each step adds a coefficient times a matrix row, eight lanes wide.
void idct(const std::array<std::int32_t, 64>& f, const std::uint8_t* nonzero, int count,
          std::array<std::int32_t, 64>& out) {
  const auto& m = idct_matrix();
  if (count == 0 || (count == 1 && nonzero[0] == 0)) {
    const std::int32_t t = (f[0] * m[0][0] + 16384) >> 15;
    const std::int32_t s = kToByte.t[static_cast<std::size_t>(((t * m[0][0] + 16384) >> 15) & 511)] - 128;
    out.fill(s);
    return;
  }
  std::array<std::array<std::int32_t, 8>, 8> acc{};  // acc[u][y]
  unsigned mask = 0;
  for (int i = 0; i < count; ++i) {
    const unsigned pos = nonzero[i];
    const unsigned u = pos & 7, v = pos >> 3;
    const std::int32_t c = f[pos];
    mask |= 1u << u;
    for (int y = 0; y < 8; ++y) acc[u][y] += c * m[v][y];
  }
  std::array<int, 8> cols{};
  int ncols = 0;
  for (int u = 0; u < 8; ++u) {
    if (!(mask & (1u << u))) continue;
    for (int y = 0; y < 8; ++y) acc[u][y] = (acc[u][y] + 16384) >> 15;
    cols[ncols++] = u;
  }
  for (int y = 0; y < 8; ++y) {
    std::array<std::int32_t, 8> sum{};
    for (int c = 0; c < ncols; ++c) {
      const int u = cols[c];
      const std::int32_t tv = acc[u][y];
      for (int x = 0; x < 8; ++x) sum[x] += tv * m[u][x];
    }
    for (int x = 0; x < 8; ++x) out[y * 8 + x] = kToByte.t[static_cast<std::size_t>(((sum[x] + 16384) >> 15) & 511)] - 128;
  }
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

  const auto& lookup = code_lookup();
  const auto& short_lookup = short_code_lookup();
  BitReader br(frame.subspan(8));
  std::array<std::int32_t, 3> predictors{};  // Cr, Cb, Y
  std::array<std::int32_t, 64> coef{};
  std::array<std::array<std::int32_t, 64>, 6> blocks{};
  std::array<std::uint8_t, 16 * 16 * 4> mb_pixels{};

  for (std::uint64_t n = 0; n < stats.macroblocks; ++n) {
    for (std::uint8_t b = 0; b < 6; ++b) {
      std::int32_t dc = 0;
      if (version == 3) {
        const int size = dc_size(br, b < 2);
        if (size < 0) return std::unexpected(MdecError{MdecErrorKind::NoCode, 0, n, b});
        std::int32_t diff = 0;
        if (size > 0) {
          const auto v = static_cast<std::int32_t>(br.read(static_cast<unsigned>(size)));
          diff = (v >> (size - 1)) == 0 ? v - ((1 << size) - 1) : v;
        }
        std::int32_t& p = predictors[b < 2 ? b : 2];
        p = wrap10(p + 4 * diff);
        dc = p;
      } else {
        dc = wrap10(static_cast<std::int32_t>(br.read(10)));
      }
      std::int32_t c0 = dc > 0 ? dc * 32 - 8 : dc < 0 ? dc * 32 + 8 : 0;
      coef[0] = std::max(c0, -16384);
      stats.codes += 2;
      std::array<std::uint8_t, 64> nonzero;
      int nonzero_count = 0;
      if (coef[0] != 0) nonzero[nonzero_count++] = 0;
      int k = 0;
      for (;;) {
        std::uint32_t packed = short_lookup[br.peek(kShortCodeBits)];
        if (packed == 0) packed = lookup[br.peek(16)];
        const CodeEntry e = unpack_code(packed);
        if (e.kind == CodeKind::None) return std::unexpected(MdecError{MdecErrorKind::NoCode, 0, n, b});
        br.skip(e.length);
        if (e.kind == CodeKind::EndOfBlock) break;
        int run = 0;
        std::int32_t level = 0;
        if (e.kind == CodeKind::Escape) {
          run = static_cast<int>(br.read(6));
          level = wrap10(static_cast<std::int32_t>(br.read(10)));
        } else {
          run = e.run;
          level = br.read(1) != 0 ? -static_cast<std::int32_t>(e.level) : e.level;
        }
        k += run + 1;
        if (k > 63) return std::unexpected(MdecError{MdecErrorKind::TooManyCoefficients, 0, n, b});
        const std::int32_t m = kQuantZigzag[static_cast<std::size_t>(k)] * q;
        std::int32_t value = 0;
        if (m != 0) {
          value = ((level * m) & ~7) * 2;
          if (level > 0) value -= 8;
          if (level < 0) value += 8;
        } else {
          value = level * 32;
        }
        value = std::clamp(value, -16384, 16383);
        const std::uint8_t pos = kZigzag[static_cast<std::size_t>(k)];
        // A position written twice cannot happen: the scan index only grows.
        coef[pos] = value;
        if (value != 0) nonzero[nonzero_count++] = pos;
        ++stats.codes;
      }
      if (br.used() > total_bits) return std::unexpected(MdecError{MdecErrorKind::Truncated, 0, n, 0});
      idct(coef, nonzero.data(), nonzero_count, blocks[b]);
      // Only the listed positions hold non-zero values: clearing them leaves
      // the block all zero for the next one.
      for (int i = 0; i < nonzero_count; ++i) coef[nonzero[static_cast<std::size_t>(i)]] = 0;
      coef[0] = 0;
    }
    // Block 0 carries Cr and block 1 Cb, as the console's decoder reads them.
    std::array<std::int32_t, 64> rc{}, gc{}, bc{};
    for (std::size_t k = 0; k < 64; ++k) {
      const std::int32_t cr = blocks[0][k], cb = blocks[1][k];
      rc[k] = (359 * cr + 128) >> 8;
      gc[k] = (((-88 * cb) & ~31) - 183 * cr + 128) >> 8;
      bc[k] = (454 * cb + 128) >> 8;
    }
    for (int i = 0; i < 16; ++i) {
      const std::int32_t* luma_l = &blocks[2 + (i >= 8 ? 2 : 0)][(i % 8) * 8];
      const std::int32_t* luma_r = &blocks[3 + (i >= 8 ? 2 : 0)][(i % 8) * 8];
      const std::size_t c0 = static_cast<std::size_t>(i / 2) * 8;
      std::uint8_t* row = &mb_pixels[static_cast<std::size_t>(i) * 64];
      for (int j = 0; j < 16; ++j) {
        const std::int32_t luma = j < 8 ? luma_l[j] : luma_r[j - 8];
        const std::size_t c = c0 + static_cast<std::size_t>(j / 2);
        row[j * 4 + 0] = to_byte(luma + rc[c]);
        row[j * 4 + 1] = to_byte(luma + gc[c]);
        row[j * 4 + 2] = to_byte(luma + bc[c]);
        row[j * 4 + 3] = 255;
      }
    }
    const std::uint64_t x0 = 16 * (n / rows);
    const std::uint64_t y0 = 16 * (n % rows);
    const std::uint64_t w = std::min<std::uint64_t>(16, width - x0);
    const std::uint64_t h = std::min<std::uint64_t>(16, height - y0);
    for (std::uint64_t i = 0; i < h; ++i) {
      std::memcpy(rgba.data() + ((y0 + i) * width + x0) * 4, &mb_pixels[i * 64], w * 4);
    }
  }
  stats.bits_used = br.used();
  return stats;
}

}  // namespace tw::core::movie
