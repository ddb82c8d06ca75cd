/*
 * Pins the variable-length numbers of a BPS patch from both sides: fixed byte sequences must
 * decode and encode to the same pair, broken input must give a named error, and a long random
 * stream must round-trip. The cursor links the reader's calls, so one read starts where the last
 * stopped.
 */
#include "tw-core/bps/number.hpp"

#include <random>

#include <gtest/gtest.h>

namespace tw::core::bps {
namespace {

TEST(BpsNumber, WorkedValuesReadAndWriteAsTheSameBytes) {
  struct Case {
    Bytes bytes;
    std::uint64_t value;
  };
  // A byte carries seven bits, lowest group first, and a set top bit marks the last byte. Going on
  // to another byte adds one at the next place, so no value has two spellings: 0x00 0x80 is 0 +
  // 128, and 0x00 0x00 0x80 is 128 + 16,384 = 16,512.
  const Case cases[] = {
      {{0x80}, 0},
      {{0x81}, 1},
      {{0xFF}, 127},
      {{0x00, 0x80}, 128},
      {{0x7F, 0x80}, 255},
      {{0x00, 0x00, 0x80}, 16'512},
      {{0x7F, 0x7E, 0x7E, 0x7E, 0x7E, 0x7E, 0x7E, 0x7E, 0x7E, 0x80}, UINT64_MAX},
  };
  for (const auto& c : cases) {
    std::uint64_t cursor = 0;
    auto v = read_bps_number(c.bytes, cursor);
    ASSERT_TRUE(v) << c.value << ": " << v.error();
    EXPECT_EQ(*v, c.value);
    EXPECT_EQ(cursor, c.bytes.size()) << c.value;
    Bytes written;
    write_bps_number(written, c.value);
    EXPECT_EQ(written, c.bytes) << c.value;
  }
}

TEST(BpsNumber, RefusesWhatCannotBeRead) {
  struct Case {
    Bytes bytes;
    const char* error;
  };
  const Case cases[] = {
      {{}, "the patch ends inside a number"},
      {{0x00}, "the patch ends inside a number"},
      {{0x7F, 0x7F, 0x00}, "the patch ends inside a number"},
      // One step past 2^64 - 1 in the tenth byte.
      {{0x7F, 0x7E, 0x7E, 0x7E, 0x7E, 0x7E, 0x7E, 0x7E, 0x7E, 0x81}, "a number in the patch overflows"},
      // Ten continuation bytes already stand for more than 64 bits.
      {{0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80}, "a number in the patch overflows"},
      {Bytes(64, 0x00), "a number in the patch overflows"},
  };
  for (const auto& c : cases) {
    std::uint64_t cursor = 0;
    auto v = read_bps_number(c.bytes, cursor);
    ASSERT_FALSE(v) << c.bytes.size() << " bytes read as " << *v;
    EXPECT_EQ(v.error(), c.error);
  }
}

TEST(BpsNumber, ReadsFromTheCursorAndRoundTrips) {
  std::mt19937_64 rng(7);
  Bytes stream{0xAA};  // the reader starts where it is told
  std::vector<std::uint64_t> values;
  for (int i = 0; i < 2000; ++i) {
    // Shifting by 0 to 63 mixes short and long encodings; unshifted draws would nearly all take
    // nine or ten bytes.
    const std::uint64_t v = rng() >> (rng() % 64);
    values.push_back(v);
    write_bps_number(stream, v);
  }
  std::uint64_t cursor = 1;
  for (std::uint64_t v : values) {
    auto got = read_bps_number(stream, cursor);
    ASSERT_TRUE(got);
    ASSERT_EQ(*got, v);
  }
  EXPECT_EQ(cursor, stream.size());
}

}  // namespace
}  // namespace tw::core::bps
