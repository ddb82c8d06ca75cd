// The MDEC decoder and encoder against plain ones written straight from the
// format. The plain decoder matches codes bit by bit against the code list
// and takes the IDCT as two full matrix products; both decoders decode the
// same streams (random coefficients at every scale and version, extreme
// levels, cut and garbled frames, encoded pictures) into pictures that must
// agree byte for byte, and into the same statistics or error. The plain
// encoder converts and transforms pixel by pixel and writes bit by bit; the
// coefficients, bitstreams and budgeted frames must be the same.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numbers>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tw-core/movie/mdec.hpp"
#include "tw-core/movie/mdec_encode.hpp"
#include "tw-core/movie/mdec_tables.hpp"

namespace tw::core::movie {
namespace {

// Reads the stream the way StreamWriter lays it out: 16-bit little-endian words, each taken from
// its top bit down. Bytes 00 38 form the word 0x3800 and read as 0, 0, 1, 1, 1, then zeros.
// Looking ahead and consuming are separate, so a code is first matched with next_is and then
// skipped with read.
class PlainBits {
 public:
  // Keeps only a view, so the frame's bytes must outlive the reader.
  explicit PlainBits(std::span<const std::uint8_t> data) : data_(data) {}
  // Bit `at` from here, 0 past the last whole word.
  unsigned bit(std::uint64_t at) const {
    const std::uint64_t p = used_ + at, word = p / 16;
    // Past the end the stream reads as zeros without touching memory, while used_ keeps counting.
    // plain_decode relies on that count to notice that a block ran over the end.
    if (word >= data_.size() / 2) return 0;
    const unsigned w = data_[2 * word] | (data_[2 * word + 1] << 8);
    return (w >> (15 - p % 16)) & 1;
  }
  std::uint32_t read(unsigned n) {
    std::uint32_t v = 0;
    for (unsigned i = 0; i < n; ++i) v = (v << 1) | bit(i);
    // The position moves only once all n bits are collected, because bit() counts from used_;
    // moving it inside the loop would skip bits.
    used_ += n;
    return v;
  }
  // Only peeks: a caller that gets true must still read as many bits as the string has characters.
  // The string holds just '0' and '1' and ends at its null.
  bool next_is(const char* bits) const {
    for (std::uint64_t i = 0; bits[i] != 0; ++i)
      if (bit(i) != static_cast<unsigned>(bits[i] - '0')) return false;
    return true;
  }
  std::uint64_t used() const { return used_; }

 private:
  std::span<const std::uint8_t> data_;
  std::uint64_t used_ = 0;
};

// The low `bits` bits of v as two's complement.
std::int32_t plain_signed(std::uint32_t v, unsigned bits) { return static_cast<std::int32_t>(v << (32 - bits)) >> (32 - bits); }
// Wraps to 9 signed bits before clamping, so far overshoots come out at the opposite end: 200
// clamps to 127 and gives 255, but 300 wraps to -212, clamps to -128 and gives 0.
std::uint8_t plain_byte(std::int32_t v) { return static_cast<std::uint8_t>(std::clamp(plain_signed(static_cast<std::uint32_t>(v), 9), -128, 127) + 128); }

// A frame whose header is whole and right (the header's own errors have
// tests of their own).
std::expected<MdecFrameStats, MdecError> plain_decode(std::span<const std::uint8_t> frame, std::uint16_t width,
                                                      std::uint16_t height, std::span<std::uint8_t> rgba) {
  MdecFrameStats stats;
  // The header is read without a length check, so callers pass at least 8 bytes.
  stats.scale_word = load_u16le(frame.data() + 4);
  stats.version = load_u16le(frame.data() + 6);
  const std::uint16_t version = stats.version;
  // Only the low six bits scale the coefficients, while the statistics keep the whole word: 0xFFC1
  // decodes at scale 1.
  const std::int32_t q = stats.scale_word & 63;
  const std::uint64_t rows = (height + 15u) / 16u;
  stats.macroblocks = rows * ((width + 15u) / 16u);
  PlainBits br(frame.subspan(8));
  const auto& m = idct_matrix();
  // Running DC values for Cr, Cb and luma, used by version 3 only. The four luma blocks share the
  // third one, and all of them carry over from macroblock to macroblock.
  std::array<std::int32_t, 3> predictors{};
  for (std::uint64_t n = 0; n < stats.macroblocks; ++n) {
    // All six blocks are decoded here before any pixel is written, so a macroblock that fails
    // leaves its part of the picture untouched.
    std::array<std::array<std::int32_t, 64>, 6> blocks{};
    for (std::uint8_t b = 0; b < 6; ++b) {
      std::array<std::int32_t, 64> f{};
      std::int32_t dc = 0;
      if (version == 3) {
        // Luma: 00, 01, 100, 101, 110 → 1, 2, 0, 3, 4, then 1110 … 1111110
        // → 5 … 8. Chroma: 00, 01, 10 → 0, 1, 2, then 110 … 11111110 → 3 … 8.
        static const char* const luma[] = {"100", "00", "01", "101", "110", "1110", "11110", "111110", "1111110"};
        static const char* const chroma[] = {"00", "01", "10", "110", "1110", "11110", "111110", "1111110", "11111110"};
        // The index of the matching string is the size. No string is the start of another in its
        // list, so the order of the search does not matter; seven ones for luma or eight for
        // chroma match nothing and end in NoCode.
        int size = -1;
        for (int s = 0; s < 9 && size < 0; ++s)
          if (br.next_is((b < 2 ? chroma : luma)[s])) size = s;
        if (size < 0) return std::unexpected(MdecError{MdecErrorKind::NoCode, 0, n, b});
        br.read(static_cast<unsigned>(std::strlen((b < 2 ? chroma : luma)[size])));
        std::int32_t diff = 0;
        if (size > 0) {
          const auto v = static_cast<std::int32_t>(br.read(static_cast<unsigned>(size)));
          // A leading 0 bit marks a negative difference. With size 3, the bits 101 give 5, and 010
          // give 2 - 7 = -5.
          diff = v < (1 << (size - 1)) ? v - ((1 << size) - 1) : v;
        }
        std::int32_t& p = predictors[b < 2 ? b : 2];
        // The sum wraps at 10 bits instead of clamping: a predictor of 508 with a difference of 1
        // reaches 512 and becomes -512.
        p = plain_signed(static_cast<std::uint32_t>(p + 4 * diff), 10);
        dc = p;
      } else {
        dc = plain_signed(br.read(10), 10);
      }
      // Scales by 32 and pulls the result 8 towards zero, leaving 0 alone: 5 becomes 152 and -5
      // becomes -152.
      f[0] = std::max(dc > 0 ? dc * 32 - 8 : dc < 0 ? dc * 32 + 8 : 0, -16384);
      // Counts the DC and the end of the block in advance; an error on the way returns no
      // statistics, so the early count cannot show.
      stats.codes += 2;
      // k is the scan position last filled, starting at the DC. The loop is left only by the end
      // code or an error.
      for (int k = 0;;) {
        int run = 0;
        std::int32_t level = 0;
        if (br.next_is("10")) {
          br.read(2);
          break;
        }
        // The escape spells out run and level in 6 and 10 bits, 22 bits in all with its prefix.
        // Its level may be 0, which still takes up a position and counts as a code.
        if (br.next_is("000001")) {
          br.read(6);
          run = static_cast<int>(br.read(6));
          level = plain_signed(br.read(10), 10);
        } else {
          const auto codes = ac_codes();
          const auto c = std::find_if(codes.begin(), codes.end(), [&](const AcCode& a) { return br.next_is(a.bits); });
          // A stream that runs out between codes also lands here, since the zeros read past its
          // end match no code; a cut frame can therefore report NoCode instead of Truncated.
          if (c == codes.end()) return std::unexpected(MdecError{MdecErrorKind::NoCode, 0, n, b});
          br.read(static_cast<unsigned>(std::strlen(c->bits)));
          run = c->run;
          level = br.read(1) != 0 ? -c->level : c->level;
        }
        // The run counts skipped positions, so run 0 fills the next one. From position 62, run 0
        // reaches 63 and is still valid, while run 1 reaches 64 and is an error.
        k += run + 1;
        if (k > 63) return std::unexpected(MdecError{MdecErrorKind::TooManyCoefficients, 0, n, b});
        const std::int32_t step = kQuantZigzag[static_cast<std::size_t>(k)] * q;
        std::int32_t value = level * 32;
        // The mask rounds towards minus infinity, so signs are not symmetric: with step 10, level
        // 3 gives 24 × 2 - 8 = 40, but level -3 gives -32 × 2 + 8 = -56. A step of 0, from scale
        // 0, keeps the plain level × 32.
        if (step != 0) value = ((level * step) & ~7) * 2 - (level > 0 ? 8 : level < 0 ? -8 : 0);
        // The quantiser table is indexed by scan position, but the block is row-major, so the
        // place goes through kZigzag.
        f[kZigzag[static_cast<std::size_t>(k)]] = std::clamp(value, -16384, 16383);
        ++stats.codes;
      }
      // Checked after each whole block, so a NoCode or TooManyCoefficients inside the block is
      // reported first. The block number stays 0 because this error kind does not carry one.
      if (br.used() > (frame.size() - 8) * 8) return std::unexpected(MdecError{MdecErrorKind::Truncated, 0, n, 0});
      std::array<std::int32_t, 64> t{};  // t[u][y]
      for (int u = 0; u < 8; ++u)
        for (int y = 0; y < 8; ++y) {
          std::int32_t s = 0;
          for (int v = 0; v < 8; ++v) s += f[v * 8 + u] * m[v][y];
          // Adding 16384 before the shift by 15 rounds to nearest. Rounding here, between the two
          // passes, is part of the result: keeping full precision until the end could change
          // samples by one.
          t[u * 8 + y] = (s + 16384) >> 15;
        }
      for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
          std::int32_t s = 0;
          for (int u = 0; u < 8; ++u) s += t[u * 8 + y] * m[u][x];
          // Samples are stored around 0, from -128 to 127, which the colour conversion below needs
          // for chroma; plain_byte adds the 128 back at the end.
          blocks[b][y * 8 + x] = static_cast<std::int32_t>(plain_byte((s + 16384) >> 15)) - 128;
        }
    }
    // Macroblocks go down each column first: with 3 rows, macroblock 5 is in column 1, row 2, so
    // its corner is at (16, 32).
    const std::uint64_t x0 = 16 * (n / rows), y0 = 16 * (n % rows);
    // Macroblocks on the right and bottom edges are cut to the picture; their remaining samples
    // are dropped.
    for (std::uint64_t i = 0; i < 16 && y0 + i < height; ++i)
      for (std::uint64_t j = 0; j < 16 && x0 + j < width; ++j) {
        // Picks the quarter, then the sample within it: row 9, column 3 falls in block 4, the
        // bottom-left one, at row 1, column 3.
        const std::int32_t luma = blocks[2 + (i / 8) * 2 + j / 8][(i % 8) * 8 + j % 8];
        // One chroma sample serves a 2 × 2 group of pixels as it is, without interpolation.
        const std::int32_t cr = blocks[0][(i / 2) * 8 + j / 2], cb = blocks[1][(i / 2) * 8 + j / 2];
        std::uint8_t* px = rgba.data() + ((y0 + i) * width + x0 + j) * 4;
        px[0] = plain_byte(luma + ((359 * cr + 128) >> 8));
        // The factors are in 256ths. The Cb term alone loses its low five bits before the sum,
        // rounding down: a Cb of 1 contributes -96, not -88.
        px[1] = plain_byte(luma + ((((-88 * cb) & ~31) - 183 * cr + 128) >> 8));
        px[2] = plain_byte(luma + ((454 * cb + 128) >> 8));
        px[3] = 255;
      }
  }
  // Counts from the end of the header to the last block's end code; the closing 10 bits and
  // padding that the writers add are not included.
  stats.bits_used = br.used();
  return stats;
}

// Collects bits into a 16-bit word from the top down and stores each full word low byte first, the
// order PlainBits reads. Codes go in as text and numeric fields as value and width; finish puts
// the header in front.
class StreamWriter {
 public:
  // Takes only the low n bits of v, so callers may pass a raw random number or a negative level
  // without masking.
  void put(std::uint32_t v, unsigned n) {
    for (unsigned i = n; i-- > 0;) {
      word_ = static_cast<std::uint16_t>((word_ << 1) | ((v >> i) & 1));
      if (++bits_ == 16) flush();
    }
  }
  void put(const char* bits) {
    for (; *bits != 0; ++bits) put(static_cast<std::uint32_t>(*bits - '0'), 1);
  }
  // Leaves the first two header bytes 0; plain_bitstream fills in the run-length size itself.
  Bytes finish(std::uint16_t version, std::uint16_t scale) {
    // A partly filled word has not reached out_ yet, so without the padding the last bits would be
    // lost.
    if (bits_ > 0) put(0, 16 - bits_);
    Bytes f(8, 0);
    store_u16le(f.data() + 2, 0x3800);
    store_u16le(f.data() + 4, scale);
    store_u16le(f.data() + 6, version);
    f.insert(f.end(), out_.begin(), out_.end());
    return f;
  }

 private:
  void flush() {
    out_.push_back(static_cast<std::uint8_t>(word_));
    out_.push_back(static_cast<std::uint8_t>(word_ >> 8));
    word_ = 0;
    bits_ = 0;
  }
  Bytes out_;
  std::uint16_t word_ = 0;
  unsigned bits_ = 0;
};

// A frame of `macroblocks` × 6 blocks of random coefficients. `dense` blocks
// are full of large escaped levels; others hold a few codes of every length,
// mostly at low frequencies as pictures do, and now and then one past the
// 63rd position or a code the list does not hold.
Bytes random_frame(std::mt19937& rng, std::uint16_t version, std::uint16_t scale, std::uint64_t macroblocks, bool dense) {
  const auto codes = ac_codes();
  const auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  static const char* const luma[] = {"100", "00", "01", "101", "110", "1110", "11110", "111110", "1111110"};
  static const char* const chroma[] = {"00", "01", "10", "110", "1110", "11110", "111110", "1111110", "11111110"};
  StreamWriter w;
  for (std::uint64_t n = 0; n < macroblocks * 6; ++n) {
    const bool is_chroma = n % 6 < 2;
    if (version == 3) {
      const int size = pick(9);
      w.put((is_chroma ? chroma : luma)[size]);
      if (size > 0) w.put(rng(), static_cast<unsigned>(size));
    } else {
      // One DC in eight is an extreme, 511 or -512, to reach the ends of the 10-bit range.
      w.put(pick(8) == 0 ? (pick(2) == 0 ? 0x1FFu : 0x200u) : rng() & 0x3FF, 10);
    }
    // Follows the decoder's scan position, so the generator knows how many positions are left in
    // the block.
    int k = 0;
    const int count = dense ? 63 : pick(4) == 0 ? 0 : pick(pick(6) == 0 ? 63 : 16);
    for (int c = 0; c < count; ++c) {
      if (dense) {
        w.put("000001");
        w.put(0, 6);
        // Levels of 511 or -511 to -509. With run 0, the 63 codes fill positions 1 to 63 exactly,
        // so a dense block is full but valid.
        w.put(pick(2) == 0 ? 0x1FFu : 0x201u + static_cast<unsigned>(pick(3)), 10);
        continue;
      }
      // Now and then a block runs past its 63rd position, which ends the frame.
      const bool overrun = pick(300) == 0;
      const int room = 63 - k;
      if (room <= 0 && !overrun) break;
      const int kind = pick(16);
      if (kind == 0) {
        // An overrun takes run 63, which passes position 63 from anywhere. It also avoids
        // pick(room), which must not be called with a room of 0.
        const int run = overrun ? 63 : pick(pick(4) == 0 ? room : std::min(room, 4));
        w.put("000001");
        w.put(static_cast<std::uint32_t>(run), 6);
        w.put(pick(4) == 0 ? 0u : rng() & 0x3FF, 10);
        k += run + 1;
      } else {
        // Mostly short codes, which come first in the list.
        const std::size_t span = kind < 12 ? 23 : codes.size();
        const AcCode* a = &codes[static_cast<std::size_t>(pick(static_cast<int>(span)))];
        // Redraws up to eight times for a code that fits the room left; if none turns up, the
        // block simply ends early.
        for (int tries = 0; a->run + 1 > room && !overrun && tries < 8; ++tries) {
          a = &codes[static_cast<std::size_t>(pick(static_cast<int>(span)))];
        }
        if (a->run + 1 > room && !overrun) break;
        w.put(a->bits);
        w.put(rng() & 1, 1);
        k += a->run + 1;
      }
      if (k > 63) break;  // the decoder stops here
    }
    if (pick(400) == 0) w.put(0, 16);  // no code starts with 16 zeros
    w.put("10");
  }
  // The same closing 10 bits the encoder writes. An intact frame is fully decoded before them.
  w.put(0x1FF, 10);
  return w.finish(version, scale);
}

// Both decoders on one frame, each into a picture first filled with a pattern.
void expect_same_decode(std::span<const std::uint8_t> frame, std::uint16_t width, std::uint16_t height,
                        const std::string& what) {
  Bytes ours(static_cast<std::size_t>(width) * height * 4), plain(ours.size());
  // Both pictures start with the same non-zero pattern, so pixels left alone after an error
  // compare equal, and a stray write by only one decoder shows up.
  for (std::size_t i = 0; i < ours.size(); ++i) ours[i] = plain[i] = static_cast<std::uint8_t>(i * 7 + 3);
  const auto a = decode_mdec_frame(frame, width, height, ours);
  const auto b = plain_decode(frame, width, height, plain);
  // When the outcomes differ, exactly one side holds an error, and the message picks that side.
  ASSERT_EQ(a.has_value(), b.has_value()) << what << ": " << (a ? b.error().text() : a.error().text());
  if (a) {
    EXPECT_EQ(*a, *b) << what;
  } else {
    EXPECT_EQ(a.error(), b.error()) << what << ": " << a.error().text() << " / " << b.error().text();
  }
  ASSERT_TRUE(ours == plain) << what << ": the pictures differ first at byte "
                             << (std::mismatch(ours.begin(), ours.end(), plain.begin()).first - ours.begin());
}

TEST(MdecPlainDecoder, RandomCoefficientStreams) {
  std::mt19937 rng(2024);
  // Scale 0 reaches the branch without a quantiser step, and 0xFFC1 checks that the bits above the
  // low six do not affect decoding.
  const std::uint16_t scales[] = {0, 1, 2, 7, 16, 31, 63, 0xFFC1};
  for (int i = 0; i < 400; ++i) {
    const std::uint16_t version = static_cast<std::uint16_t>(1 + i % 3);
    // The version changes with each frame and the scale with every third, so 24 frames pair each
    // scale with each version.
    const std::uint16_t scale = scales[static_cast<std::size_t>(i / 3) % std::size(scales)];
    const auto width = static_cast<std::uint16_t>(1 + rng() % 56), height = static_cast<std::uint16_t>(1 + rng() % 40);
    // Must match the decoders' own count, or the stream would end before the picture is complete.
    const std::uint64_t macroblocks = ((width + 15u) / 16u) * ((height + 15u) / 16u);
    const bool dense = i % 10 == 9;
    const Bytes frame = random_frame(rng, version, scale, macroblocks, dense);
    const std::string what = "frame " + std::to_string(i) + " version " + std::to_string(version) + " scale " +
                             std::to_string(scale) + (dense ? " dense" : "");
    expect_same_decode(frame, width, height, what);
    // Cut short: the error lands in some macroblock, with the ones before it written.
    expect_same_decode(std::span(frame).first(8 + rng() % (frame.size() - 7)), width, height, what + " cut");
    // One bit flipped: the stream loses step somewhere after it.
    Bytes flipped = frame;
    // The offset starts at 8, so the flip never hits the header, which plain_decode does not
    // check.
    flipped[8 + rng() % (frame.size() - 8)] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
    expect_same_decode(flipped, width, height, what + " flipped");
  }
}

TEST(MdecPlainDecoder, GarbageAndEncodedPictures) {
  std::mt19937 rng(77);
  for (int i = 0; i < 300; ++i) {
    Bytes frame(8 + rng() % 200);
    for (auto& b : frame) b = static_cast<std::uint8_t>(rng());
    // The magic and version are made valid for plain_decode; the scale word and the stream stay
    // random. A frame of just 8 bytes has an empty stream.
    store_u16le(frame.data() + 2, 0x3800);
    store_u16le(frame.data() + 6, static_cast<std::uint16_t>(1 + i % 3));
    expect_same_decode(frame, 16 + rng() % 33, 1 + rng() % 32, "garbage " + std::to_string(i));
  }
  // Pictures with smooth and hard parts, encoded at fine and coarse scales.
  const std::uint16_t w = 100, h = 70;
  Bytes p(static_cast<std::size_t>(w) * h * 4);
  for (std::size_t y = 0; y < h; ++y)
    for (std::size_t x = 0; x < w; ++x) {
      std::uint8_t* px = p.data() + (y * w + x) * 4;
      px[0] = static_cast<std::uint8_t>((x * 255) / w);
      px[1] = static_cast<std::uint8_t>(((x / 5 + y / 3) % 2) != 0 ? 250 : 5);
      px[2] = static_cast<std::uint8_t>(128 + 120 * std::sin(static_cast<double>(x * y) / 60.0));
      px[3] = 255;
    }
  const AnalysedFrame a = analyse_frame(p, w, h);
  for (const std::uint16_t scale : {1, 2, 5, 12, 40, 63}) {
    expect_same_decode(encode_mdec_bitstream(a, scale).bytes, w, h, "picture at scale " + std::to_string(scale));
  }
}


// The encoder written plainly: per pixel and per coefficient, every float
// operation in the order the format's reference takes it, and the bits one
// at a time.
AnalysedFrame plain_analyse(std::span<const std::uint8_t> rgba, std::uint16_t width, std::uint16_t height) {
  std::array<std::array<float, 8>, 8> c{};
  for (int u = 0; u < 8; ++u)
    for (int x = 0; x < 8; ++x)
      c[u][x] = static_cast<float>(u == 0 ? 0.3535533905932738 : 0.5 * std::cos((2.0 * x + 1.0) * u * std::numbers::pi / 16.0));
  // Rows first, then columns, each sum built from 0 in index order. Float addition depends on its
  // order, so regrouping the sums could change last bits and fail the exact comparison.
  const auto dct = [&](const auto& f, std::size_t stride, std::array<float, 64>& out) {
    std::array<float, 64> rows{};
    for (std::size_t y = 0; y < 8; ++y)
      for (std::size_t u = 0; u < 8; ++u) {
        float s = 0;
        for (std::size_t x = 0; x < 8; ++x) s += f[y * stride + x] * c[u][x];
        rows[y * 8 + u] = s;
      }
    for (std::size_t v = 0; v < 8; ++v)
      for (std::size_t u = 0; u < 8; ++u) {
        float s = 0;
        for (std::size_t y = 0; y < 8; ++y) s += c[v][y] * rows[y * 8 + u];
        out[v * 8 + u] = s;
      }
  };
  AnalysedFrame frame{width, height, {}};
  const std::size_t cols = (width + 15u) / 16u, rows = (height + 15u) / 16u;
  frame.blocks.resize(cols * rows * 6);
  if (width == 0 || height == 0) return frame;
  for (std::size_t mc = 0; mc < cols; ++mc)
    for (std::size_t mr = 0; mr < rows; ++mr) {
      std::array<float, 256> luma{};
      // Must be zeroed for each macroblock, because the pixel loop adds into them.
      std::array<float, 64> cb{}, cr{};
      for (std::size_t i = 0; i < 16; ++i)
        for (std::size_t j = 0; j < 16; ++j) {
          // Past the edge the last column and row repeat: at width 33, the third macroblock column
          // covers x from 32 to 47 and takes column 32 throughout.
          const std::size_t y = std::min<std::size_t>(height - 1u, 16 * mr + i), x = std::min<std::size_t>(width - 1u, 16 * mc + j);
          const std::uint8_t* p = rgba.data() + (y * width + x) * 4;
          const float R = p[0], G = p[1], B = p[2];
          luma[i * 16 + j] = 0.299f * R + 0.587f * G + 0.114f * B - 128.0f;
          cb[(i / 2) * 8 + j / 2] += (-0.168736f * R - 0.331264f * G + 0.5f * B) * 0.25f;
          cr[(i / 2) * 8 + j / 2] += (0.5f * R - 0.418688f * G - 0.081312f * B) * 0.25f;
        }
      auto* out = &frame.blocks[(mc * rows + mr) * 6];
      dct(cr, 8, out[0]);
      dct(cb, 8, out[1]);
      // The quarters start at 0, 8, 128 and 136 in the 16-wide luma. The last one's furthest
      // sample is 119, the final element of its 120-long subspan.
      for (std::size_t q = 0; q < 4; ++q) dct(std::span(luma).subspan((q >> 1) * 128 + (q & 1) * 8), 16, out[2 + q]);
    }
  return frame;
}

// The bounds keep the cast within range, and the negated comparison also sends a NaN to the lower
// one. They have to agree with the encoder's rounding.
std::int32_t plain_round(float v) {
  if (!(v > -1e9f)) return -1000000000;
  if (v > 1e9f) return 1000000000;
  return static_cast<std::int32_t>(std::round(v));
}

MdecEncodedFrame plain_bitstream(const AnalysedFrame& frame, std::uint16_t scale) {
  const std::uint16_t s = std::clamp<std::uint16_t>(scale, 1, 63);
  StreamWriter w;
  std::uint64_t n = 0;
  for (const auto& f : frame.blocks) {
    n += 2;
    // The DC is stored halved as 10-bit two's complement: a coefficient of -6 becomes -3, written
    // as 1021.
    w.put(static_cast<std::uint32_t>(std::clamp(plain_round(f[0] * 0.5f), -512, 511)), 10);
    unsigned run = 0;
    for (std::size_t k = 1; k < 64; ++k) {
      const float step = static_cast<float>(kQuantZigzag[k] * s) * 0.125f;
      const float coef = f[kZigzag[k]];
      // With step 4, anything up to 1.996 in magnitude is 0 without a division, while 2 divides to
      // 0.5 and rounds away to 1. The clamp to ±511 keeps each level within the escape's 10 bits.
      const std::int32_t level = std::fabs(coef) <= step * 0.499f ? 0 : std::clamp(plain_round(coef / step), -511, 511);
      if (level == 0) {
        ++run;
        continue;
      }
      ++n;
      const auto mag = static_cast<unsigned>(std::abs(level));
      const auto codes = ac_codes();
      // The code is chosen by exact run and magnitude, with the sign as a separate bit; pairs not
      // in the list take the escape. The run is at most 62, so it fits in six bits.
      const auto c = std::find_if(codes.begin(), codes.end(), [&](const AcCode& a) { return a.run == run && a.level == mag; });
      if (c != codes.end()) {
        w.put(c->bits);
        w.put(level < 0 ? 1 : 0, 1);
      } else {
        w.put("000001");
        w.put(run, 6);
        w.put(static_cast<std::uint32_t>(level), 10);
      }
      // Zeros after the last level are never written; the end code implies them.
      run = 0;
    }
    w.put("10");
  }
  w.put(511, 10);
  // Values are rounded up to groups of 64, each counting 32: 130 values make 3 groups and give 96.
  MdecEncodedFrame out{w.finish(2, s), s, static_cast<std::uint16_t>(std::min<std::uint64_t>((n + 63) / 64 * 32, 0xFFFF))};
  store_u16le(out.bytes.data(), out.run_length_size);
  while (out.bytes.size() % 4 != 0) out.bytes.push_back(0);
  return out;
}

// Pictures of each kind a movie holds, at sizes that cut macroblocks.
Bytes plain_test_picture(std::mt19937& rng, std::uint16_t w, std::uint16_t h, int kind) {
  Bytes p(static_cast<std::size_t>(w) * h * 4);
  for (std::size_t i = 0; i < p.size(); ++i) {
    // Each byte gets its pixel's position and its channel, so alpha varies too, although the
    // conversion never reads it.
    const double x = static_cast<double>((i / 4) % w), y = static_cast<double>((i / 4) / w), ch = static_cast<double>(i % 4);
    switch (kind) {
      case 0: p[i] = static_cast<std::uint8_t>(rng()); break;                                       // noise
      case 1: p[i] = static_cast<std::uint8_t>(static_cast<int>(x * 7 + y * 3 + ch * 50) & 255); break;  // ramps
      case 2: p[i] = ((static_cast<int>(x) / 3 + static_cast<int>(y) / 2) % 2) != 0 ? 255 : 0; break;   // edges
      default: p[i] = static_cast<std::uint8_t>(128 + 127 * std::sin(x * 0.3 + y * 0.2 + ch)); break;   // waves
    }
  }
  return p;
}

TEST(MdecPlainEncoder, AnalysisBitstreamsAndBudgets) {
  std::mt19937 rng(11);
  for (int i = 0; i < 80; ++i) {
    const auto w = static_cast<std::uint16_t>(1 + rng() % 70), h = static_cast<std::uint16_t>(1 + rng() % 50);
    const Bytes p = plain_test_picture(rng, w, h, i % 4);
    const std::string what = std::to_string(w) + "×" + std::to_string(h) + " kind " + std::to_string(i % 4);
    const AnalysedFrame ours = analyse_frame(p, w, h), plain = plain_analyse(p, w, h);
    ASSERT_EQ(ours.blocks.size(), plain.blocks.size());
    // Compares the floats bit for bit, so even a difference in the last place or in the sign of a
    // zero fails.
    ASSERT_EQ(std::memcmp(ours.blocks.data(), plain.blocks.data(), ours.blocks.size() * sizeof(ours.blocks[0])), 0) << what;
    // 0 and 99 check the clamping to 1 and 63.
    for (const std::uint16_t scale : {0, 1, 2, 5, 17, 63, 99}) {
      const MdecEncodedFrame a = encode_mdec_bitstream(ours, scale), b = plain_bitstream(plain, scale);
      ASSERT_EQ(a.bytes, b.bytes) << what << " scale " << scale;
      ASSERT_EQ(a.run_length_size, b.run_length_size) << what << " scale " << scale;
      ASSERT_EQ(a.scale, b.scale);
    }
    // A budget near one scale's size, searched by halves from 1 to 63.
    for (const std::uint16_t scale : {1, 3, 20, 62}) {
      // The scale's own size always fits, and up to 4 spare bytes may let a finer one in, since
      // frame sizes are multiples of 4.
      const std::size_t budget = plain_bitstream(plain, scale).bytes.size() + rng() % 5;
      const auto e = encode_frame_to_budget(p, w, h, budget);
      std::optional<MdecEncodedFrame> want;
      // Probes the same scales in the same order as encode_frame_to_budget. If sizes did not fall
      // steadily with scale, another order could settle on a different one.
      for (int lo = 1, hi = 63; lo <= hi;) {
        const int mid = (lo + hi) / 2;
        MdecEncodedFrame f = plain_bitstream(plain, static_cast<std::uint16_t>(mid));
        const bool fits = f.bytes.size() <= budget && f.run_length_size <= 7168;
        // After a fit only finer scales are tried, so the last frame kept is the finest found.
        if (fits) want = std::move(f);
        if (fits && mid == 1) break;
        (fits ? hi : lo) = fits ? mid - 1 : mid + 1;
      }
      ASSERT_EQ(e.has_value(), want.has_value()) << what << " budget " << budget;
      if (e) {
        EXPECT_EQ(e->scale, want->scale) << what << " budget " << budget;
        EXPECT_EQ(e->bytes, want->bytes) << what << " budget " << budget;
      }
    }
  }
}

}  // namespace
}  // namespace tw::core::movie
