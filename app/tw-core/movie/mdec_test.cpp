/*
 * Checks the MDEC tables, decoder and encoder against hand-written bitstreams and generated
 * pictures. Decoder tests spell out bits as text, which frame_of packs into a frame and decode
 * runs into a freshly sized RGBA buffer. Encoder tests compare output with such frames or decode
 * it again and measure the loss with psnr. Throughout, a macroblock is six blocks, two chroma
 * followed by four luma, and version 2 blocks open with a 10-bit DC value and close with the
 * end-of-block code "10".
 */
#include "tw-core/movie/mdec.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "tw-core/movie/mdec_encode.hpp"
#include "tw-core/movie/mdec_tables.hpp"

namespace tw::core::movie {
namespace {

// Bits written as text ("0000000000 10"), spaces ignored, into a frame.
Bytes frame_of(const std::string& bits, std::uint16_t version = 2, std::uint16_t scale = 1, std::uint16_t magic = 0x3800) {
  // The first two header bytes stay 0 here, whereas the encoder stores its run-length size there.
  // Comparisons with encoder output therefore skip the header.
  Bytes f(8, 0);
  store_u16le(f.data() + 2, magic);
  store_u16le(f.data() + 4, scale);
  store_u16le(f.data() + 6, version);
  std::uint16_t word = 0;
  int n = 0;
  for (const char c : bits) {
    if (c == ' ') continue;
    // A character other than '1' or a space counts as a 0 bit, so a typing mistake in a bit string
    // is not reported.
    word = static_cast<std::uint16_t>(word << 1 | (c == '1'));
    if (++n == 16) {
      // Bits fill each 16-bit word from the top, but the word is stored low byte first. The text
      // "0000000000 10" becomes 0x0020 after padding, stored as the bytes 20 00.
      f.push_back(static_cast<std::uint8_t>(word));
      f.push_back(static_cast<std::uint8_t>(word >> 8));
      word = 0;
      n = 0;
    }
  }
  // A partial last word is padded with zeros on the right. Text whose length is a multiple of 16,
  // or empty text, gets no padding, which the truncation case depends on.
  if (n > 0) {
    word = static_cast<std::uint16_t>(word << (16 - n));
    f.push_back(static_cast<std::uint8_t>(word));
    f.push_back(static_cast<std::uint8_t>(word >> 8));
  }
  return f;
}

std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

std::expected<MdecFrameStats, MdecError> decode(const Bytes& f, std::uint16_t w, std::uint16_t h, Bytes& rgba) {
  // The output must hold width × height × 4 bytes. Clearing it on each call keeps pixels of an
  // earlier decode from satisfying a later check.
  rgba.assign(static_cast<std::size_t>(w) * h * 4, 0);
  return decode_mdec_frame(f, w, h, rgba);
}

TEST(MdecTables, CodeListAndMatrices) {
  EXPECT_EQ(ac_codes().size(), 111u);
  const auto& lookup = code_lookup();  // builds only when the list is prefix-free
  const struct {
    std::uint16_t prefix;
    CodeKind kind;
    unsigned length, run, level;
  } cases[] = {
      {0b1100000000000000, CodeKind::RunLevel, 2, 0, 1},  {0b0110000000000000, CodeKind::RunLevel, 3, 1, 1},
      {0b0100000000000000, CodeKind::RunLevel, 4, 0, 2},  {0b0101000000000000, CodeKind::RunLevel, 4, 2, 1},
      {0b0000000000011111, CodeKind::RunLevel, 16, 27, 1}, {0b1000000000000000, CodeKind::EndOfBlock, 2, 0, 0},
      {0b0000010000000000, CodeKind::Escape, 6, 0, 0},    {0b0000000000000000, CodeKind::None, 0, 0, 0},
      {0b0000000000001111, CodeKind::None, 0, 0, 0},
  };
  // The prefixes are left-aligned codes with zero tails, except the last: 15 lies just below the
  // smallest 16-bit code, so it must have no entry.
  for (const auto& c : cases) {
    const CodeEntry e = unpack_code(lookup[c.prefix]);
    EXPECT_EQ(e.kind, c.kind) << c.prefix;
    EXPECT_EQ(e.length, c.length) << c.prefix;
    EXPECT_EQ(e.run, c.run) << c.prefix;
    EXPECT_EQ(e.level, c.level) << c.prefix;
  }
  // Every prefix that starts with a listed code carries it: the table covers
  // the whole code space except the all-zero tail.
  std::size_t none = 0;
  // Each comparison adds 0 or 1. The 16 left over are the prefixes that begin with twelve zeros, 0
  // to 15.
  for (const std::uint32_t e : lookup) none += unpack_code(e).kind == CodeKind::None;
  EXPECT_EQ(none, 16u);
  const auto& m = idct_matrix();
  const std::array<std::array<std::int32_t, 8>, 8> scale{{
      {2896, 2896, 2896, 2896, 2896, 2896, 2896, 2896},
      {4017, 3405, 2275, 799, -800, -2276, -3406, -4018},
      {3784, 1567, -1568, -3785, -3785, -1568, 1567, 3784},
      {3405, -800, -4018, -2276, 2275, 4017, 799, -3406},
      {2896, -2897, -2897, 2896, 2896, -2897, -2897, 2896},
      {2275, -4018, 799, 3405, -3406, -800, 4017, -2276},
      {1567, -3785, 3784, -1568, -1568, 3784, -3785, 1567},
      {799, -2276, 3405, -4018, 4017, -3406, 2275, -800},
  }};
  // Opposite entries differ by one in size, such as 4017 and -4018, because the matrix rounds
  // down. Rounding to nearest or towards zero would fail here.
  EXPECT_EQ(m, scale);
  // The JPEG zigzag scan: its head, its tail, and every position once.
  EXPECT_EQ((std::array<std::uint8_t, 10>{kZigzag[0], kZigzag[1], kZigzag[2], kZigzag[3], kZigzag[4], kZigzag[5],
                                          kZigzag[6], kZigzag[7], kZigzag[8], kZigzag[9]}),
            (std::array<std::uint8_t, 10>{0, 1, 8, 16, 9, 2, 3, 10, 17, 24}));
  EXPECT_EQ((std::array<std::uint8_t, 3>{kZigzag[61], kZigzag[62], kZigzag[63]}),
            (std::array<std::uint8_t, 3>{55, 62, 63}));
  // After sorting, a permutation of 0 to 63 has each value equal to its index, so a repeated or
  // missing position shows up at once.
  std::array<std::uint8_t, 64> sorted = kZigzag;
  std::ranges::sort(sorted);
  for (std::size_t i = 0; i < 64; ++i) EXPECT_EQ(sorted[i], i);
  // These values pin the reordering: scan positions 1 and 2 are the right and lower neighbours of
  // the corner, both 16, and position 3 is the start of row 2, which holds 19.
  EXPECT_EQ((std::array<std::uint8_t, 8>{kQuantZigzag[0], kQuantZigzag[1], kQuantZigzag[2], kQuantZigzag[3],
                                         kQuantZigzag[4], kQuantZigzag[5], kQuantZigzag[6], kQuantZigzag[7]}),
            (std::array<std::uint8_t, 8>{2, 16, 16, 19, 16, 19, 22, 22}));
}

TEST(MdecDecode, ErrorTexts) {
  Bytes rgba;
  // Exactly eight bytes, enough to pass the header length check. The failure then has to come from
  // block 0, where an all-zero prefix matches no code.
  const Bytes eight = frame_of("");
  // One flat block takes 12 bits. The truncation case adds two coefficients to its first block,
  // making 21 + 4 × 12 + 11 = 80 bits, or five full words. Without those nine extra bits the text
  // would end mid-word, and frame_of's padding would supply the missing 0.
  const std::string block_dc0 = "0000000000 10";
  const struct {
    Bytes frame;
    std::uint16_t w, h;
    MdecError error;
    std::string text;
  } cases[] = {
      {Bytes(7, 0), 16, 16, {MdecErrorKind::ShortHeader}, "the frame is shorter than its 8-byte header"},
      {frame_of("", 2, 1, 0x3801), 16, 16, {MdecErrorKind::BadMagic, 0x3801}, "the frame header magic is 0x3801, not 0x3800"},
      {frame_of("", 4), 16, 16, {MdecErrorKind::BadVersion, 4}, "bitstream version 4 is not supported (only 1–3)"},
      {eight, 16, 16, {MdecErrorKind::NoCode, 0, 0, 0}, "no code matches in macroblock 0, block 0"},
      // 64 coefficients: 63 times "11 0" then one more.
      {frame_of("0000000000" + repeat("110", 64)), 16, 16, {MdecErrorKind::TooManyCoefficients, 0, 0, 0},
       "macroblock 0, block 0 has more than 63 AC coefficients"},
      // The last end-of-block's "1" is the frame's last bit; its "0" lies past the data.
      {frame_of("0000000000 01010 0110 10" + repeat(block_dc0, 4) + "0000000000 1"), 16, 16,
       {MdecErrorKind::Truncated, 0, 0, 0}, "the bitstream ends inside macroblock 0"},
  };
  for (const auto& c : cases) {
    const auto r = decode(c.frame, c.w, c.h, rgba);
    // The assertion has to stop the test here, since calling error() on a result that holds a
    // value is undefined.
    ASSERT_FALSE(r) << c.text;
    EXPECT_EQ(r.error(), c.error) << c.text;
    EXPECT_EQ(r.error().text(), c.text);
  }
}

TEST(MdecDecode, EmptyPictureAndFlatGrey) {
  Bytes rgba;
  // Zero width means no macroblocks, so a frame without any data still decodes. The final 1 and 2
  // equal the default scale and version that frame_of writes.
  const auto empty = decode(frame_of(""), 0, 16, rgba);
  ASSERT_TRUE(empty);
  EXPECT_EQ(*empty, (MdecFrameStats{0, 0, 0, 1, 2}));

  const auto grey = decode(frame_of(repeat("0000000000 10", 6)), 16, 16, rgba);
  ASSERT_TRUE(grey);
  EXPECT_EQ(grey->macroblocks, 1u);
  // The DC value counts as a code too, so six blocks of DC and end-of-block make 12. The bits used
  // are 6 × 12 = 72, without the 8 padding bits in the frame.
  EXPECT_EQ(grey->codes, 12u);
  EXPECT_EQ(grey->bits_used, 72u);
  for (std::size_t i = 0; i < rgba.size(); i += 4) {
    ASSERT_EQ(rgba[i], 128);
    ASSERT_EQ(rgba[i + 1], 128);
    ASSERT_EQ(rgba[i + 2], 128);
    ASSERT_EQ(rgba[i + 3], 255);
  }
}

TEST(MdecDecode, EdgeMacroblocksAreCut) {
  // 17×17: 2×2 macroblocks, column by column; only the bottom-right one is
  // white (luma DC 508), so only pixel (16, 16) is white.
  const std::string grey = repeat("0000000000 10", 6);
  // The DC bits 0111111100 are 508, and 508 / 4 = 127 above mid-grey gives 255. The two chroma
  // blocks stay at zero so the result is neutral.
  const std::string white = repeat("0000000000 10", 2) + repeat("0111111100 10", 4);
  Bytes rgba;
  const auto r = decode(frame_of(grey + grey + grey + white), 17, 17, rgba);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->macroblocks, 4u);
  for (std::size_t y = 0; y < 17; ++y) {
    for (std::size_t x = 0; x < 17; ++x) {
      // The other three macroblocks are grey, and 15 of the 16 columns and rows of the white one
      // lie outside the picture. A second white pixel or a wrong stride would fail here.
      const std::uint8_t want = (x == 16 && y == 16) ? 255 : 128;
      ASSERT_EQ(rgba[(y * 17 + x) * 4], want) << x << "," << y;
    }
  }
}

TEST(MdecDecode, Version3DcPredictorsCarryAndWrap) {
  // Luma size 8 "1111110" with v = 11111111 (+255): ×4 = 1020 per block. Chroma "00" (size 0).
  // Predictor after block 2: 1020 → 10-bit -4; block 3: 1016 → -8 ...; one
  // macroblock of four luma blocks ends near grey, each block a flat shade.
  const std::string chroma0 = "00 10";
  const std::string luma_up = "1111110 11111111 10";
  Bytes rgba;
  const auto r = decode(frame_of(chroma0 + chroma0 + repeat(luma_up, 4), 3), 16, 16, rgba);
  ASSERT_TRUE(r);
  // DC values -4, -8, -12, -16: coefficient DC*32+8, Y = round(c/128) ≈ DC/4.
  const auto y_of = [&](std::size_t x, std::size_t y) { return static_cast<int>(rgba[(y * 16 + x) * 4]) - 128; };
  // The sample points are the corners of the four luma blocks in coding order. The first has DC
  // -4, so (-4 × 32 + 8) / 128 = -0.94 rounds to -1.
  EXPECT_EQ(y_of(0, 0), -1);
  EXPECT_EQ(y_of(8, 0), -2);
  EXPECT_EQ(y_of(0, 8), -3);
  EXPECT_EQ(y_of(8, 8), -4);
  // An all-ones luma size code matches nothing.
  const auto bad = decode(frame_of(chroma0 + chroma0 + "1111111 0", 3), 16, 16, rgba);
  ASSERT_FALSE(bad);
  // Blocks 0 and 1 are the valid chroma blocks, so the error must name block 2, the first luma
  // block.
  EXPECT_EQ(bad.error(), (MdecError{MdecErrorKind::NoCode, 0, 0, 2}));
}

TEST(MdecDecode, Dequantisation) {
  // A Cr block (block 0) with an escape at scan position 1 (run 0, level -100), every
  // other block flat. Scale 0 dequantises to level × 32, scale 2 to
  // ((L × 32) & ~7) × 2 + 8: twice as strong.
  const std::string rest = repeat("0000000000 10", 5);
  // After the DC value come the 6-bit escape code, a 6-bit run and a 10-bit two's complement
  // level: 1110011100 is 924, and 924 - 1024 = -100.
  const std::string esc = "0000000000 000001 000000 1110011100 10";
  Bytes a, b;
  const auto r0 = decode(frame_of(esc + rest, 2, 0), 16, 16, a);
  const auto r2 = decode(frame_of(esc + rest, 2, 2), 16, 16, b);
  ASSERT_TRUE(r0);
  ASSERT_TRUE(r2);
  // Six DC values, six end-of-blocks and the escape, which counts as one code together with its
  // run and level.
  EXPECT_EQ(r0->codes, 13u);
  EXPECT_NE(a, b);
  // Level -512 saturates to the same coefficient at both scales.
  const std::string esc512 = "0000000000 000001 000000 1000000000 10";
  Bytes c, d;
  ASSERT_TRUE(decode(frame_of(esc512 + rest, 2, 0), 16, 16, c));
  ASSERT_TRUE(decode(frame_of(esc512 + rest, 2, 2), 16, 16, d));
  EXPECT_EQ(c, d);
  // Scan position 1 is the lowest horizontal frequency, so the two ends of a row move in opposite
  // directions. Blue takes nothing from Cr and must match at both ends.
  EXPECT_NE(a[0], a[15 * 4 + 0]) << "a horizontal Cr wave moves red";
  EXPECT_EQ(a[2], a[15 * 4 + 2]) << "and leaves blue alone";
}

// Pictures with structure: gradients, a disc and hard edges.
Bytes test_picture(std::uint16_t w, std::uint16_t h) {
  Bytes p(static_cast<std::size_t>(w) * h * 4);
  for (std::size_t y = 0; y < h; ++y) {
    for (std::size_t x = 0; x < w; ++x) {
      std::uint8_t* px = p.data() + (y * w + x) * 4;
      const double dx = static_cast<double>(x) - w / 2.0, dy = static_cast<double>(y) - h / 2.0;
      // The disc has a radius of a third of the height. Its edge is sharp, which costs many
      // coefficients and keeps the pictures from being trivially small to encode.
      const bool in = dx * dx + dy * dy < (h / 3.0) * (h / 3.0);
      px[0] = static_cast<std::uint8_t>(in ? 220 : x * 255 / w);
      px[1] = static_cast<std::uint8_t>(in ? 40 : y * 255 / h);
      px[2] = static_cast<std::uint8_t>(((x / 8 + y / 8) % 2) ? 200 : 60);
      px[3] = 255;
    }
  }
  return p;
}

double psnr(const Bytes& a, const Bytes& b) {
  double se = 0;
  std::size_t n = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Alpha is skipped because it is constant and would make the score look better than the
    // colours deserve.
    if (i % 4 == 3) continue;
    const double d = static_cast<double>(a[i]) - b[i];
    se += d * d;
    ++n;
  }
  // Identical pictures get 99 instead of a division by zero, and so do empty ones. A mean squared
  // error of 65 is about 30 dB, the limit the tests use.
  return se == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / (se / static_cast<double>(n)));
}

TEST(MdecEncode, FlatPictures) {
  const Bytes grey(16 * 16 * 4, 128);
  const auto g = encode_frame_to_budget(grey, 16, 16, 1000);
  ASSERT_TRUE(g);
  EXPECT_EQ(g->scale, 1u);
  // After the six blocks the encoder writes ten more bits, 0111111111, to close the stream. That
  // makes 82 bits, padded to 96.
  const Bytes want = frame_of(repeat("0000000000 10", 6) + "0111111111");
  EXPECT_EQ(Bytes(g->bytes.begin() + 8, g->bytes.end()), Bytes(want.begin() + 8, want.end()));
  EXPECT_EQ(g->run_length_size, 32u);

  Bytes white(16 * 16 * 4, 255);
  const AnalysedFrame a = analyse_frame(white, 16, 16);
  ASSERT_EQ(a.blocks.size(), 6u);
  // The DC term is eight times the block's mean, and white lies 127 above mid-grey: 8 × 127 =
  // 1016. Divided by the first quantiser value 2, this gives the 508 coded below.
  for (int b = 2; b < 6; ++b) EXPECT_NEAR(a.blocks[b][0], 1016.0f, 0.01f);
  const MdecEncodedFrame e = encode_mdec_bitstream(a, 1);
  const Bytes want_white = frame_of(repeat("0000000000 10", 2) + repeat("0111111100 10", 4) + "0111111111");
  EXPECT_EQ(Bytes(e.bytes.begin() + 8, e.bytes.end()), Bytes(want_white.begin() + 8, want_white.end()));
  Bytes rgba;
  ASSERT_TRUE(decode(e.bytes, 16, 16, rgba));
  for (std::size_t i = 0; i < rgba.size(); ++i) ASSERT_EQ(rgba[i], 255) << i;
}

TEST(MdecEncode, HeaderLayoutAndOrder) {
  const Bytes p = test_picture(320, 240);
  const AnalysedFrame a = analyse_frame(p, 320, 240);
  EXPECT_EQ(a.blocks.size(), 20u * 15u * 6u);
  // Macroblock 1 is column 0, row 1: the picture's second 16 rows.
  const AnalysedFrame top = analyse_frame(Bytes(p.begin() + 16 * 320 * 4, p.end()), 320, 224);
  EXPECT_EQ(a.blocks[6 + 2], top.blocks[2]);
  for (const std::uint16_t scale : {0, 1, 7, 63, 200}) {
    const MdecEncodedFrame e = encode_mdec_bitstream(a, scale);
    // Scales 0 and 200 lie outside the encoder's range and must come back as 1 and 63, both in the
    // result and in the header.
    EXPECT_EQ(e.scale, std::clamp<std::uint16_t>(scale, 1, 63));
    EXPECT_EQ(e.bytes.size() % 4, 0u);
    EXPECT_EQ(e.run_length_size % 32, 0u);
    EXPECT_GE(e.run_length_size, 32u);
    EXPECT_EQ(load_u16le(e.bytes.data()), e.run_length_size);
    EXPECT_EQ(load_u16le(e.bytes.data() + 2), 0x3800);
    EXPECT_EQ(load_u16le(e.bytes.data() + 4), e.scale);
    EXPECT_EQ(load_u16le(e.bytes.data() + 6), 2);
  }
}

TEST(MdecEncode, EscapesForLargeLevels) {
  // A single strong vertical edge in one block gives levels past 40 at scale 1.
  Bytes p(16 * 16 * 4, 0);
  // The stripes repeat every 8 pixels, so each luma block gets the same black-to-white edge down
  // its middle.
  for (std::size_t y = 0; y < 16; ++y)
    for (std::size_t x = 0; x < 16; ++x)
      for (int c = 0; c < 3; ++c) p[(y * 16 + x) * 4 + c] = x % 8 < 4 ? 0 : 255;
  const MdecEncodedFrame e = encode_mdec_bitstream(analyse_frame(p, 16, 16), 1);
  Bytes rgba;
  const auto r = decode(e.bytes, 16, 16, rgba);
  ASSERT_TRUE(r);
  EXPECT_GT(psnr(p, rgba), 30.0);
  // The escape prefix appears right after a DC value in the bitstream.
  const AnalysedFrame a = analyse_frame(p, 16, 16);
  // The quantiser at scan position 1 is 16, so one step is 16 × 1 × 0.125 = 2. A ratio above 40.5
  // rounds to at least 41, past the largest level with a code of its own, so an escape is needed.
  const float step1 = kQuantZigzag[1] * 1 * 0.125f;
  EXPECT_GT(std::abs(a.blocks[2][1] / step1), 40.5f);
}

TEST(MdecEncode, BudgetSearch) {
  const Bytes p = test_picture(160, 112);
  const auto at1 = encode_mdec_bitstream(analyse_frame(p, 160, 112), 1);
  // The budget is inclusive: exactly the size at scale 1 must still be accepted at scale 1, with
  // identical bytes.
  const auto fit1 = encode_frame_to_budget(p, 160, 112, at1.bytes.size());
  ASSERT_TRUE(fit1);
  EXPECT_EQ(fit1->scale, 1u);
  EXPECT_EQ(fit1->bytes, at1.bytes);
  const auto at63 = encode_mdec_bitstream(analyse_frame(p, 160, 112), 63);
  // One byte below the size at the coarsest scale cannot be met, so the search must return no
  // frame.
  EXPECT_FALSE(encode_frame_to_budget(p, 160, 112, at63.bytes.size() - 1));
  // Halfway between the two sizes, scale 1 no longer fits but scale 63 does. The search has to
  // settle on a coarser scale within the budget.
  const auto mid = encode_frame_to_budget(p, 160, 112, (at1.bytes.size() + at63.bytes.size()) / 2);
  ASSERT_TRUE(mid);
  EXPECT_GT(mid->scale, 1u);
  EXPECT_LE(mid->bytes.size(), (at1.bytes.size() + at63.bytes.size()) / 2);
  Bytes rgba;
  ASSERT_TRUE(decode(at1.bytes, 160, 112, rgba));
  EXPECT_GT(psnr(p, rgba), 30.0);
}

}  // namespace
}  // namespace tw::core::movie
