/*
 * Pins the byte layout of the field-list serialiser with one hand-written encoding and the ways it
 * can be damaged. make_sample builds the record, kSampleBytes spells out its wire form, and the
 * tests encode, decode, cut, extend or patch those bytes. The field list of Sample, the byte table
 * and the offsets in OutOfRangeValuesFail must change together. Fifo and the closing
 * static_asserts cover a record's own check and the smallest wire sizes.
 */
#include "protocol/serialize.hpp"

#include <gtest/gtest.h>

namespace tw::protocol {
namespace {

enum class Mode : std::uint32_t { Idle, Seek, Play };
// Must match the number of enumerators: an index equal to this count is refused as Invalid, so a
// fourth mode needs 4 here to be readable.
constexpr std::uint32_t wire_variant_count(Mode) { return 3; }

struct Inner {
  std::int16_t a = 0;
  std::optional<std::uint32_t> b;
  TW_WIRE_FIELDS(a, b)
  bool operator==(const Inner&) const = default;
};

struct Empty {
  bool operator==(const Empty&) const = default;
};

struct Sample {
  std::uint8_t raw = 0;
  bool flag = false;
  std::uint16_t u16 = 0;
  std::int32_t i32 = 0;
  float f = 0;
  std::string name;
  Bytes blob;
  std::vector<std::uint32_t> list;
  std::array<std::uint16_t, 2> pair{};
  std::array<std::uint8_t, 3> tag{};
  std::variant<Empty, Inner> choice;
  Mode mode = Mode::Idle;
  FixedBytes<4> block;
  std::expected<std::uint16_t, std::string> result;
  // The order of this list is the wire order; moving a name shifts kSampleBytes and the patched
  // offsets.
  TW_WIRE_FIELDS(raw, flag, u16, i32, f, name, blob, list, pair, tag, choice, mode, block, result)
  bool operator==(const Sample&) const = default;
};

Sample make_sample() {
  Sample s;
  s.raw = 0xFE;
  s.flag = true;
  s.u16 = 300;
  s.i32 = -3;
  s.f = 0.5f;
  s.name = "ab";
  s.blob = {9, 8};
  s.list = {1, 128};
  s.pair = {1, 2};
  s.tag = {0x54, 0x57, 0x45};
  s.choice = Inner{-1, 5};
  s.mode = Mode::Play;
  // The two middle bytes stay zero, yet the block is written whole with its length: 0x04, 0xAA, 0,
  // 0, 0xBB.
  s.block[0] = 0xAA;
  s.block[3] = 0xBB;
  s.result = std::unexpected(std::string("no"));
  return s;
}

const Bytes kSampleBytes = {
    0xFE,                    // raw byte
    0x01,                    // bool
    0xAC, 0x02,              // varint 300
    0x05,                    // zig-zag -3
    0x00, 0x00, 0x00, 0x3F,  // 0.5f
    0x02, 'a', 'b',          // text
    0x02, 9, 8,              // byte string
    0x02, 0x01, 0x80, 0x01,  // sequence of u32
    0x01, 0x02,              // fixed array of u16, no count
    0x54, 0x57, 0x45,        // fixed array of bytes, raw
    0x01, 0x01, 0x01, 0x05,  // variant 1: Inner {-1, Some(5)}
    0x02,                    // enumeration index
    0x04, 0xAA, 0, 0, 0xBB,  // fixed block as byte string
    0x01, 0x02, 'n', 'o',    // failure with its text
};

TEST(Serialize, RecordFieldsInDeclarationOrder) {
  EXPECT_EQ(encode_to_bytes(make_sample()), kSampleBytes);
  auto back = decode_from<Sample>(kSampleBytes);
  ASSERT_TRUE(back) << decode_error_text(back.error());
  EXPECT_EQ(*back, make_sample());
}

TEST(Serialize, TrailingBytesAreIgnored) {
  Bytes in = kSampleBytes;
  in.push_back(0xFF);
  in.push_back(0x02);
  auto back = decode_from<Sample>(in);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, make_sample());
}

// Holds because the last field is needed to its final byte: a cut at 37 drops only 'o', leaving a
// text that announces 2 bytes with 1 left.
TEST(Serialize, EveryCutEndsInEndOfInput) {
  for (std::size_t cut = 0; cut < kSampleBytes.size(); ++cut) {
    auto r = decode_from<Sample>(ByteView(kSampleBytes).first(cut));
    ASSERT_FALSE(r) << cut;
    EXPECT_EQ(r.error(), DecodeError::EndOfInput) << cut;
  }
}

// Offsets into kSampleBytes of bytes whose value is constrained.
TEST(Serialize, OutOfRangeValuesFail) {
  struct Case {
    const char* name;
    std::size_t offset;
    std::uint8_t value;
    DecodeError error;
  };
  // Offset 24 is the index of choice, 26 the presence byte of Inner's b, 28 mode, 29 the length of
  // block and 34 the index of result.
  const Case cases[] = {
      {"bool 2", 1, 0x02, DecodeError::BadBool},
      {"variant index 2 of 2", 24, 0x02, DecodeError::Invalid},
      {"option byte 2", 26, 0x02, DecodeError::BadOption},
      {"enum index 3 of 3", 28, 0x03, DecodeError::Invalid},
      {"block length 3", 29, 0x03, DecodeError::Invalid},
      {"block length 5", 29, 0x05, DecodeError::Invalid},
      {"result index 2", 34, 0x02, DecodeError::Invalid},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes in = kSampleBytes;
    in.insert(in.end(), 8, 0);  // enough that a wrong length still finds bytes
    in[c.offset] = c.value;
    auto r = decode_from<Sample>(in);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), c.error);
  }
}

// Length 5 is wrong twice: it differs from the block's 4 and exceeds the 3 bytes left. Running out
// of input must win over the size mismatch.
TEST(Serialize, FixedBlockLongerThanInputIsEndOfInput) {
  const Bytes in = {0x05, 1, 2, 3};
  auto r = decode_from<FixedBytes<4>>(in);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), DecodeError::EndOfInput);
}

TEST(Serialize, HostileCountsCostNoMemory) {
  // Counts near 2^64 in a few bytes: the reader must run out of input
  // instead of reserving room for them.
  const Bytes huge = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x01, 0x02};
  // The first ten bytes are the count 2^64 - 1. The last two then read as the elements 1 and 2
  // here, or as one byte string of length 1 below, before the input ends.
  auto words = decode_from<std::vector<std::uint32_t>>(huge);
  ASSERT_FALSE(words);
  EXPECT_EQ(words.error(), DecodeError::EndOfInput);
  auto nested = decode_from<std::vector<Bytes>>(huge);
  ASSERT_FALSE(nested);
  EXPECT_EQ(nested.error(), DecodeError::EndOfInput);
  auto strings = decode_from<std::vector<std::string>>(huge);
  ASSERT_FALSE(strings);
  EXPECT_EQ(strings.error(), DecodeError::EndOfInput);
}

struct Fifo {
  std::array<std::uint16_t, 4> slots{};
  std::uint8_t head = 0;
  TW_WIRE_FIELDS(slots, head)
  bool wire_valid() const { return head < slots.size(); }
  bool operator==(const Fifo&) const = default;
};

TEST(Serialize, RecordChecksRefuseUnsafeValues) {
  // The four slots take one byte each, so the fifth byte is head: 3 is the last valid index, 4 is
  // one past it.
  EXPECT_TRUE(decode_from<Fifo>(Bytes{1, 2, 3, 4, 0x03}));
  auto bad = decode_from<Fifo>(Bytes{1, 2, 3, 4, 0x04});
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), DecodeError::Invalid);
}

// Smallest encodings: Inner needs one varint byte and one presence byte, Fifo four one-byte slots
// and its head.
static_assert(min_wire_size<Empty>() == 0);
static_assert(min_wire_size<Inner>() == 2);
static_assert(min_wire_size<std::array<double, 3>>() == 24);
static_assert(min_wire_size<Fifo>() == 5);

}  // namespace
}  // namespace tw::protocol
