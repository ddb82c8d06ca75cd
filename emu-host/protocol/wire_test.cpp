/*
 * Checks Writer and Reader primitive by primitive against literal bytes, so a change of the wire
 * form shows up here even if both sides still agree with each other. Most tests are tables of edge
 * values, and the failing reads compare the exact DecodeError, since its text reaches users.
 * Inputs are named variables because Reader keeps a view and refuses a temporary Bytes.
 */
#include "protocol/wire.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

namespace tw::protocol {
namespace {

constexpr auto kEnd = DecodeError::EndOfInput;
constexpr auto kBadVarint = DecodeError::BadVarint;

struct VarintCase {
  const char* name;
  int width;  // 16, 32 or 64
  Bytes in;
  std::optional<std::uint64_t> value;  // none: fails with `error`
  DecodeError error = kEnd;
};

// Widens the result to 64 bits so one table can serve the three widths; a width other than 16 or
// 32 reads as u64.
std::uint64_t read_width(Reader& r, int width) {
  switch (width) {
    case 16:
      return r.u16();
    case 32:
      return r.u32();
    default:
      return r.u64();
  }
}

TEST(Wire, VarintReadingLimits) {
  // A varint fails either by a last byte above its limit or by a continuation bit on the last
  // allowed byte. For u16, 0xFF 0xFF 0x03 gives 127 + 127 * 128 + 3 * 16384 = 65535, while a third
  // byte of 4 would need a 17th bit. Padding with zero groups is accepted within the width.
  const VarintCase cases[] = {
      {"zero", 32, {0x00}, 0},
      {"overlong zero accepted", 32, {0x80, 0x00}, 0},
      {"300", 32, {0xAC, 0x02}, 300},
      {"u16 max", 16, {0xFF, 0xFF, 0x03}, 65535},
      {"u16 third byte 4", 16, {0xFF, 0xFF, 0x04}, std::nullopt, kBadVarint},
      {"u16 fourth byte", 16, {0x80, 0x80, 0x80, 0x00}, std::nullopt, kBadVarint},
      {"u32 fifth byte 0x0F", 32, {0x80, 0x80, 0x80, 0x80, 0x0F}, 0xF0000000u},
      {"u32 fifth byte 0x10", 32, {0x80, 0x80, 0x80, 0x80, 0x10}, std::nullopt, kBadVarint},
      {"u32 max", 32, {0xFF, 0xFF, 0xFF, 0xFF, 0x0F}, 0xFFFFFFFFu},
      {"u32 sixth byte", 32, {0x80, 0x80, 0x80, 0x80, 0x80, 0x00}, std::nullopt, kBadVarint},
      {"u64 max", 64, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}, ~std::uint64_t{0}},
      {"u64 tenth byte 2", 64, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x02}, std::nullopt, kBadVarint},
      {"empty input", 32, {}, std::nullopt, kEnd},
      {"cut inside", 64, {0x80, 0x80}, std::nullopt, kEnd},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Reader r(c.in);
    const std::uint64_t v = read_width(r, c.width);
    if (c.value) {
      ASSERT_TRUE(r.ok());
      EXPECT_EQ(v, *c.value);
      // The varint must also consume its whole input, not just yield the right value.
      EXPECT_EQ(r.remaining(), 0u);
    } else {
      EXPECT_EQ(r.error(), c.error);
    }
  }
}

TEST(Wire, WritersEmitShortestVarints) {
  // The length grows at multiples of 7 bits: 127 fits one byte, 128 needs two, and 2^21 needs
  // three empty groups before its single bit.
  const std::pair<std::uint64_t, Bytes> cases[] = {
      {0, {0x00}},
      {127, {0x7F}},
      {128, {0x80, 0x01}},
      {2'097'152, {0x80, 0x80, 0x80, 0x01}},  // the RAM block's length prefix
      {1'024, {0x80, 0x08}},
      {4'096, {0x80, 0x20}},
      {~std::uint64_t{0}, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}},
  };
  for (const auto& [value, bytes] : cases) {
    Bytes out;
    Writer(out).u64(value);
    EXPECT_EQ(out, bytes) << value;
  }
}

TEST(Wire, ZigZagBothWays) {
  // Zig-zag puts the sign in bit 0, so small magnitudes stay short: -1 becomes 1, 1 becomes 2. The
  // two limits map to 0xFFFFFFFE and 0xFFFFFFFF, both five bytes.
  const std::pair<std::int32_t, Bytes> cases32[] = {
      {0, {0x00}},
      {-1, {0x01}},
      {1, {0x02}},
      {-2, {0x03}},
      {std::numeric_limits<std::int32_t>::max(), {0xFE, 0xFF, 0xFF, 0xFF, 0x0F}},
      {std::numeric_limits<std::int32_t>::min(), {0xFF, 0xFF, 0xFF, 0xFF, 0x0F}},
  };
  for (const auto& [value, bytes] : cases32) {
    Bytes out;
    Writer(out).i32(value);
    EXPECT_EQ(out, bytes) << value;
    Reader r(bytes);
    EXPECT_EQ(r.i32(), value);
    EXPECT_TRUE(r.ok());
  }
  // The 16-bit form must be cut back to 16 bits after the shift: -64 is 0xFFC0, shifted and
  // flipped 0x1007F, and only the cut leaves 0x7F. Otherwise a u16 read would refuse it.
  const std::pair<std::int16_t, Bytes> cases16[] = {
      {-32768, {0xFF, 0xFF, 0x03}},
      {32767, {0xFE, 0xFF, 0x03}},
      {-64, {0x7F}},
  };
  for (const auto& [value, bytes] : cases16) {
    Bytes out;
    Writer(out).i16(value);
    EXPECT_EQ(out, bytes) << value;
    Reader r(bytes);
    EXPECT_EQ(r.i16(), value);
  }
}

TEST(Wire, FloatsAreLittleEndian) {
  Bytes out;
  Writer w(out);
  w.f32(1.0f);
  w.f64(-2.5);
  // 1.0f has the bits 0x3F800000 and -2.5 the bits 0xC004000000000000, lowest byte first.
  EXPECT_EQ(out, (Bytes{0x00, 0x00, 0x80, 0x3F, 0, 0, 0, 0, 0, 0, 0x04, 0xC0}));
  Reader r(out);
  EXPECT_EQ(r.f32(), 1.0f);
  EXPECT_EQ(r.f64(), -2.5);
  // Three bytes can't fill a 4-byte float, so nothing is taken and the read fails.
  Reader cut(ByteView(out).first(3));
  cut.f32();
  EXPECT_EQ(cut.error(), kEnd);
}

TEST(Wire, BoolAndPresenceBytes) {
  const Bytes in = {0x00, 0x01, 0x02};
  Reader r(in);
  EXPECT_FALSE(r.boolean());
  EXPECT_TRUE(r.boolean());
  r.boolean();
  EXPECT_EQ(r.error(), DecodeError::BadBool);
  EXPECT_EQ(decode_error_text(*r.error()), "Found a bool that wasn't 0 or 1");

  const Bytes p_in{0x02};
  Reader p(p_in);
  p.presence();
  EXPECT_EQ(p.error(), DecodeError::BadOption);
  EXPECT_EQ(decode_error_text(*p.error()), "Found an Option discriminant that wasn't 0 or 1");

  const Bytes b_in{0xFF};
  Reader b(b_in);
  EXPECT_EQ(b.byte(), 0xFF);  // a plain byte takes every value
  EXPECT_TRUE(b.ok());
}

TEST(Wire, ByteStringLengthIsCheckedBeforeTaking) {
  // 4,000,000,000 announced in a 10-byte body.
  Bytes in = {0x80, 0xD0, 0xAC, 0xF3, 0x0E};
  // Five bytes follow the five-byte length, far fewer than announced.
  in.resize(10, 0xAA);
  Reader r(in);
  EXPECT_TRUE(r.byte_string().empty());
  EXPECT_EQ(r.error(), kEnd);
  EXPECT_EQ(decode_error_text(kEnd), "Hit the end of buffer, expected more data");

  const Bytes ok_in{0x02, 0x07, 0x09, 0x55};
  Reader ok(ok_in);
  EXPECT_EQ(ok.byte_string(), (Bytes{0x07, 0x09}));
  // The 0x55 after the string stays unread for the next field.
  EXPECT_EQ(ok.remaining(), 1u);
}

TEST(Wire, TextMustBeUtf8) {
  const std::pair<Bytes, bool> cases[] = {
      {{'o', 'k'}, true},
      {{0xC3, 0xA9}, true},                // é
      {{0xF0, 0x9F, 0x98, 0x80}, true},    // U+1F600
      {{0xF4, 0x8F, 0xBF, 0xBF}, true},    // U+10FFFF
      {{0x80}, false},                     // lone continuation
      {{0xC0, 0x80}, false},               // overlong NUL
      {{0xE0, 0x80, 0x80}, false},         // overlong
      {{0xED, 0xA0, 0x80}, false},         // surrogate
      {{0xF4, 0x90, 0x80, 0x80}, false},   // above U+10FFFF
      {{0xE2, 0x82}, false},               // cut sequence
      {{0xFF}, false},
  };
  for (const auto& [bytes, valid] : cases) {
    Bytes in;
    // byte_string writes the same layout as text, a length and then the bytes, so malformed
    // sequences can be framed for text() to judge.
    Writer(in).byte_string(bytes);
    Reader r(in);
    const std::string s = r.text();
    if (valid) {
      EXPECT_TRUE(r.ok());
      EXPECT_EQ(s.size(), bytes.size());
    } else {
      EXPECT_EQ(r.error(), DecodeError::BadUtf8);
      EXPECT_EQ(decode_error_text(DecodeError::BadUtf8), "Tried to parse invalid utf-8");
    }
  }
}

TEST(Wire, VariantIndexPastTheEndIsInvalid) {
  // The count is exclusive: with 3 variants, index 3 fails and 2 is the last one accepted.
  const Bytes r_in{0x03};
  Reader r(r_in);
  r.variant_index(3);
  EXPECT_EQ(r.error(), DecodeError::Invalid);
  const Bytes last_in{0x02};
  Reader last(last_in);
  EXPECT_EQ(last.variant_index(3), 2u);
  EXPECT_TRUE(last.ok());
}

TEST(Wire, FirstErrorSticks) {
  const Bytes r_in{0x02, 0x01};
  Reader r(r_in);
  r.boolean();
  EXPECT_EQ(r.boolean(), false);  // the 0x01 is never read
  EXPECT_EQ(r.u64(), 0u);
  EXPECT_EQ(r.error(), DecodeError::BadBool);
  // The bad 0x02 was consumed before its value was checked, hence 1; the later reads did not move
  // the cursor.
  EXPECT_EQ(r.position(), 1u);
}

TEST(Wire, SequenceReserveBounds) {
  struct Case {
    std::uint64_t count;
    std::size_t remaining;
    std::size_t element;
    std::size_t reserve;
  };
  // The cap is 2^20 bytes divided by the element size: 262,144 elements of 4 bytes, 32,768 of 32.
  // A count above the remaining bytes reserves nothing, even when it is over by only one.
  const Case cases[] = {
      {10, 100, 4, 10},
      {1'000'000, 10'000'000, 4, 262'144},   // u32 elements
      {1'000'000, 10'000'000, 2, 524'288},   // u16 elements
      {100'000, 10'000'000, 32, 32'768},     // sector patches
      {11, 10, 1, 0},                        // more than the input can hold
      {~std::uint64_t{0}, 10, 4, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sequence_reserve(c.count, c.remaining, c.element), c.reserve) << c.count;
  }
}

}  // namespace
}  // namespace tw::protocol
