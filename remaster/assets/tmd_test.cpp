/*
 * Checks the gathering, the span reading and the key against each other on models built in memory.
 * file_of makes a contiguous model file, GuestScene scatters it through simulated game memory, and
 * copy_guest_tmd has to bring it back with the key of the file. TmdRam also logs the length of
 * each read, which lets the tests check the order and size of the requests as well as the bytes.
 */
#include "assets/tmd.hpp"

#include <gtest/gtest.h>

#include "testing/guest_scene.hpp"
#include "tw-core/edit/area/fingerprint.hpp"
#include "tw-core/testing/containers.hpp"

namespace tw::remaster::assets {
namespace {

using core::testing::TmdObjectSpec;
using core::testing::TmdPrimitive;
using core::testing::TmdSpec;

// Half as many normals as vertices, and packets of 4 + 4 * `words` bytes: 16 for the default 3,
// 1024 for 255. The factor p % 15 + 1 stays within 1 to 15, so the packet's word changes from one
// packet to the next without overflowing 32 bits.
TmdObjectSpec object(std::uint32_t vertices, std::uint32_t packets, std::uint8_t words = 3) {
  TmdObjectSpec o;
  o.vertices = vertices;
  o.normals = vertices / 2;
  for (std::uint32_t p = 0; p < packets; ++p) {
    o.primitives.push_back(TmdPrimitive{4, words, 0, 0x20, {0x11111111u * (p % 15 + 1)}});
  }
  return o;
}

std::vector<std::uint8_t> file_of(std::vector<TmdObjectSpec> objects) {
  return core::testing::tmd_file(TmdSpec{false, std::move(objects)});
}

// The reader is given the address of `reads`, so a TmdRam has to outlive the readers it hands out.
struct TmdRam {
  testing::GuestScene g;
  std::vector<std::uint32_t> reads;  // lengths asked for
  GuestReader reader() { return g.reader(&reads); }
};

// Ties the precomputed constant to its definition: a change to the hash or its basis shows up here
// before it silently changes keys.
TEST(TmdKey, TheKindWordSeed) {
  const std::uint8_t tmd[3] = {'t', 'm', 'd'};
  EXPECT_EQ(core::edit::fnv1a(core::edit::kFnvOffsetBasis, tmd, 3), kTmdKeySeed);
}

TEST(TmdCopy, ScatteredModelsGatheredWithTheFileKey) {
  const std::vector<std::uint8_t> file = file_of({object(10, 3), object(0, 0), object(4, 2, 7)});
  const auto file_key = tmd_content_key(file);
  ASSERT_TRUE(file_key);
  for (bool fixp : {false, true}) {
    SCOPED_TRACE(fixp ? "absolute" : "relative");
    TmdRam ram;
    ram.g.put_scattered_tmd(0x80100000, file, 0x80120000, 0x40, fixp);
    const auto copy = copy_guest_tmd(ram.reader(), 0x80100000);
    ASSERT_TRUE(copy);
    EXPECT_EQ((*copy)[4], 0);  // flags 0
    const auto spans = tmd_objects(*copy);
    ASSERT_TRUE(spans);
    ASSERT_EQ(spans->size(), 3u);
    // The blocks start right after the header and three table entries, at 12 + 84 = 96; ten
    // vertices of 8 bytes put the normals 80 bytes further on.
    EXPECT_EQ((*spans)[0].vertex_offset, 12u + 3 * 28);
    EXPECT_EQ((*spans)[0].normal_offset, (*spans)[0].vertex_offset + 80);
    EXPECT_EQ((*spans)[1].primitive_length, 0u);
    // Two packets with a length byte of 7, each 4 + 28 = 32 bytes.
    EXPECT_EQ((*spans)[2].primitive_length, 2u * 32);
    EXPECT_EQ((*spans)[2].primitive_offset + 64, copy->size());  // the buffer ends at the last packet
    EXPECT_EQ(tmd_content_key(*copy), file_key);
    EXPECT_EQ(ram.reads[0], 12u);
  }
  std::vector<std::uint8_t> absolute = file;
  // Sets bit 0 of the flags, which marks absolute addresses; a buffer read by tmd_objects must
  // have it clear.
  absolute[4] = 1;
  EXPECT_FALSE(tmd_objects(absolute));
  EXPECT_FALSE(tmd_content_key(absolute));
}

TEST(TmdCopy, CountsAndObjectLimits) {
  struct Case {
    const char* what;
    std::vector<TmdObjectSpec> objects;
    bool copied;
  };
  std::vector<TmdObjectSpec> sixty_four(64, object(1, 1));
  std::vector<TmdObjectSpec> sixty_five(65, object(1, 1));
  const std::vector<Case> cases{
      {"64 objects", sixty_four, true},
      {"65 objects", sixty_five, false},
      {"4096 vertices", {object(4096, 1)}, true},
      {"4097 vertices", {object(4097, 1)}, false},
      {"4097 vertices in the last object", {object(3, 1), object(4097, 1)}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TmdRam ram;
    const std::vector<std::uint8_t> file = file_of(c.objects);
    ram.g.put_scattered_tmd(0x80100000, file, 0x80110000, 0, false);
    EXPECT_EQ(copy_guest_tmd(ram.reader(), 0x80100000).has_value(), c.copied);
    // The limit of 4096 per object belongs to the copying, so reading spans from the file depends
    // on the object count alone here.
    EXPECT_EQ(tmd_objects(file).has_value(), c.objects.size() <= 64);
  }
  TmdRam none;
  none.g.put_u32(0x80100000, 0x41);
  none.g.put_u32(0x80100008, 0);
  EXPECT_FALSE(copy_guest_tmd(none.reader(), 0x80100000));
  EXPECT_FALSE(tmd_objects(std::vector<std::uint8_t>{0x41, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  // A wrong first word with a valid object count, so that the first word alone causes the refusal.
  none.g.put_u32(0x80100000, 0x42);
  none.g.put_u32(0x80100008, 1);
  EXPECT_FALSE(copy_guest_tmd(none.reader(), 0x80100000));
}

// An object without vertices or normals leaves the packets to decide the windows. 20 packets are
// 20480 bytes, too many for 16384, so the third window is needed; 256 packets fill the last window
// of 262144 exactly, and one more is refused.
TEST(TmdCopy, PrimitiveWindowsGrowByFour) {
  struct Case {
    std::uint32_t packets;  // of 1024 bytes each
    std::vector<std::uint32_t> windows;
    bool copied;
  };
  const std::vector<Case> cases{
      {3, {4096}, true},
      {20, {4096, 16384, 65536}, true},  // a 20 KiB stream: the third window
      {256, {4096, 16384, 65536, 262144}, true},
      {257, {4096, 16384, 65536, 262144}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.packets);
    TmdRam ram;
    const std::vector<std::uint8_t> file = file_of({object(0, c.packets, 255)});
    ram.g.put_scattered_tmd(0x80100000, file, 0x80110000, 0, false);
    const auto copy = copy_guest_tmd(ram.reader(), 0x80100000);
    ASSERT_EQ(copy.has_value(), c.copied);
    // header, table, vertices, normals, then the primitive windows
    const std::vector<std::uint32_t> windows(ram.reads.begin() + 4, ram.reads.end());
    EXPECT_EQ(windows, c.windows);
    if (copy) {
      EXPECT_EQ(copy->size(), 12u + 28 + 1024u * c.packets);
      EXPECT_EQ(tmd_content_key(*copy), tmd_content_key(file));
    }
  }
}

TEST(TmdObjects, StreamEndsAndKeys) {
  const std::vector<std::uint8_t> file = file_of({object(6, 4), object(0, 0)});
  ASSERT_TRUE(tmd_objects(file));
  // The second object has no packets; its stream ends at the buffer end.
  std::vector<std::uint8_t> short_one(file.begin(), file.end() - 1);
  // Even a stream of no packets must start within the buffer, and with one byte gone its start
  // lies past the end.
  EXPECT_FALSE(tmd_objects(short_one));
  EXPECT_FALSE(tmd_content_key(short_one));

  const std::uint64_t key = *tmd_content_key(file);
  const auto spans = *tmd_objects(file);
  std::vector<std::uint8_t> moved = file;
  moved[spans[0].vertex_offset] ^= 0x5A;  // a vertex coordinate
  moved[spans[0].normal_offset + 3] ^= 0x5A;
  EXPECT_EQ(tmd_content_key(moved), key);
  std::vector<std::uint8_t> repainted = file;
  repainted[spans[0].primitive_offset + 4] ^= 1;
  EXPECT_NE(tmd_content_key(repainted), key);
  std::vector<std::uint8_t> recounted = file;
  // Byte 4 of the first table entry is the low byte of its vertex count.
  recounted[12 + 4] += 1;  // one more vertex
  EXPECT_NE(tmd_content_key(recounted), key);

  // An object without packets adds only its counts.
  const std::vector<std::uint8_t> empty = file_of({object(2, 0)});
  // Two vertices, one normal (half of two) and no packets, each as a little-endian word.
  const std::uint8_t counts[12] = {2, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(tmd_content_key(empty), core::edit::fnv1a(kTmdKeySeed, counts, 12));
}

}  // namespace
}  // namespace tw::remaster::assets
