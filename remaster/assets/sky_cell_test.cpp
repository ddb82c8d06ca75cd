/*
 * Checks the sky cell reads at their limits, the key's dependence on the bytes used, and the mesh
 * built from a small group. Groups come from sky_group_bytes and are either written into a
 * simulated RAM, to go through the guest reads, or handed straight to the decoder and builder.
 */
#include "assets/sky_cell.hpp"

#include <gtest/gtest.h>

#include "testing/guest_scene.hpp"
#include "testing/sky_groups.hpp"
#include "tw-core/edit/area/fingerprint.hpp"

namespace tw::remaster::assets {
namespace {

using testing::sky_group_bytes;

struct SkyRam {
  testing::GuestScene g;
  GuestReader reader() { return g.reader(); }
};

// The seed lets sky_cell_key start as if the kind word had already been hashed, so the constant
// must equal hashing these three bytes.
TEST(SkyCells, TheKindWordSeed) {
  const std::uint8_t sky[3] = {'s', 'k', 'y'};
  EXPECT_EQ(core::edit::fnv1a(core::edit::kFnvOffsetBasis, sky, 3), kSkyKeySeed);
}

TEST(SkyCells, GroupReadsAndTheirLimits) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    bool read;
  };
  // 8192 and 8193 stand on either side of kSkyMaxListCount.
  const std::vector<Case> cases{
      {"all lists empty", sky_group_bytes(0), true},
      {"8192 elements in a list", sky_group_bytes(0, {0, 0, 0, 0, 0, 0, 8192}), true},
      {"8193 elements in a list", sky_group_bytes(0, {0, 0, 8193}), false},
      {"polygons in several lists", sky_group_bytes(3, {1, 2, 0, 0, 1, 0, 4}), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SkyRam ram;
    ram.g.put_bytes(0x80100000, c.bytes);
    const auto got = read_guest_group(ram.reader(), 0x80100000);
    ASSERT_EQ(got.has_value(), c.read);
    if (got) {
      // Equality also shows that the read stops exactly at the group's end.
      EXPECT_EQ(*got, c.bytes);
    }
  }
  EXPECT_EQ(sky_group_bytes(0).size(), 32u);
}

TEST(SkyCells, PoolReadsPositionsAndKeys) {
  SkyRam ram;
  // 8200 entries go past index 8192, so the refusal below comes from the limit and not from
  // missing memory.
  for (std::uint32_t i = 0; i < 8200; ++i) {
    ram.g.put_u16(0x80140000 + 8 * i, static_cast<std::uint16_t>(i));
    ram.g.put_u16(0x80140000 + 8 * i + 2, static_cast<std::uint16_t>(-static_cast<int>(i)));
  }
  std::array<std::uint32_t, 8> counts{};
  const auto polygons = [&](std::uint16_t first) {
    return *sky_group_polygons(sky_group_bytes(1, {}, first), counts);
  };
  // The triangle uses indices 8189 to 8191, and (8191 + 1) * 8 = 65536 bytes.
  const auto top = read_guest_pool(ram.reader(), 0x80140000, polygons(8189));  // indices up to 8191
  ASSERT_TRUE(top);
  EXPECT_EQ(top->size(), 65536u);
  EXPECT_FALSE(read_guest_pool(ram.reader(), 0x80140000, polygons(8190)));  // index 8192
  const auto none = read_guest_pool(ram.reader(), 0x80140000, {});
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());

  const std::vector<std::uint8_t> twenty(20, 1);
  // 20 bytes hold two whole entries, and the last 4 are ignored.
  EXPECT_EQ(pool_positions(twenty).size(), 2u);

  const std::vector<std::uint8_t> group = sky_group_bytes(1);
  const auto used = polygons(0);
  const std::uint64_t key = sky_cell_key(group, *read_guest_pool(ram.reader(), 0x80140000, used));
  // Indices 0 to 2 are used, so 24 bytes are read and entry 3 starts just past them. A change
  // there must not alter the key.
  ram.g.put_u16(0x80140000 + 8 * 3, 0x7777);  // beyond the highest index used
  EXPECT_EQ(sky_cell_key(group, *read_guest_pool(ram.reader(), 0x80140000, used)), key);
  // Byte 2 * 8 + 4 = 20 falls within the 24 read.
  ram.g.put_u16(0x80140000 + 8 * 2 + 4, 0x7777);  // inside it
  EXPECT_NE(sky_cell_key(group, *read_guest_pool(ram.reader(), 0x80140000, used)), key);
}

TEST(SkyCells, BuildsTheCellMesh) {
  const VramImage vram = vram_image_view(std::vector<std::uint16_t>(1024 * 512, 0));
  const auto empty = build_sky_cell(sky_group_bytes(0), {}, vram);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->mesh.corners.empty());
  // Even an empty cell keeps its one group range, so group 0 stays valid to draw.
  EXPECT_EQ(empty->mesh.group_ranges, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{0, 0}}));

  std::vector<std::uint8_t> pool;
  for (std::int16_t i = 0; i < 3; ++i) {
    // An entry is x, y, z and a zero word: i = 1 gives 10, -1, 101, 0.
    for (std::int16_t v : {static_cast<std::int16_t>(10 * i), static_cast<std::int16_t>(-i), static_cast<std::int16_t>(i + 100), std::int16_t{0}}) {
      pool.push_back(static_cast<std::uint8_t>(v));
      // Going through uint16 keeps the shift free of sign bits: -1 becomes 0xFFFF and its high
      // byte 0xFF.
      pool.push_back(static_cast<std::uint8_t>(static_cast<std::uint16_t>(v) >> 8));
    }
  }
  const auto cell = build_sky_cell(sky_group_bytes(1), pool, vram);
  ASSERT_TRUE(cell);
  ASSERT_EQ(cell->mesh.corners.size(), 3u);
  EXPECT_EQ(cell->mesh.group_ranges, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{0, 3}}));
  for (std::int16_t k = 0; k < 3; ++k) {
    EXPECT_EQ(cell->mesh.corners[k].position, (std::array<std::int16_t, 3>{static_cast<std::int16_t>(10 * k), static_cast<std::int16_t>(-k), static_cast<std::int16_t>(k + 100)}));
    EXPECT_EQ(cell->mesh.corners[k].colour, (std::array<std::uint8_t, 3>{0x50, 0x40, 0x30}));
  }
  std::vector<std::uint8_t> cut = sky_group_bytes(1);
  // One byte short, the lists run past the end, so decoding fails and no cell is built.
  cut.pop_back();
  EXPECT_FALSE(build_sky_cell(cut, pool, vram));
}

}  // namespace
}  // namespace tw::remaster::assets
