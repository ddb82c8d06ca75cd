#include "tw-core/world/map/serving_pack.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "tw-core/fs/open_disc.hpp"
#include "tw-core/testing/chunks.hpp"
#include "tw-core/testing/opened_disc.hpp"
#include "tw-core/testing/pack_builder.hpp"

namespace tw::core::world {
namespace {

using container::ChunkPack;

struct Flags {
  std::set<std::uint16_t> set;
  std::vector<std::uint16_t> asked;
  trigger::FlagReader reader() {
    return [this](std::uint16_t f) {
      asked.push_back(f);
      return set.contains(f);
    };
  }
};

TEST(ServingPack, StoryRule) {
  const std::vector<ChunkPack> pairs = {{40, 10}, {60, 22}, {70, 4}, {71, 6}, {188, 5}, {40, 3}};
  struct Case {
    std::uint32_t chunk;
    std::set<std::uint16_t> flags;
    std::optional<std::uint16_t> want;
    std::vector<std::uint16_t> asked;
  };
  for (const Case& c : std::initializer_list<Case>{
           {40, {}, 10, {230, 247}},
           {40, {230}, 39, {230, 247}},
           {60, {}, 22, {186, 230, 247}},
           {60, {186}, 25, {186, 247}},
           {60, {230}, 21, {186, 230, 247}},
           {60, {186, 230}, 25, {186, 247}},
           {40, {247}, std::nullopt, {230, 247}},
           {60, {247, 186}, std::nullopt, {186, 247}},
           {70, {247}, 4, {247}},
           {71, {247}, 6, {247}},
           {188, {}, std::nullopt, {186}},
           {188, {186}, 5, {186, 247}},
           {99, {186, 230, 247}, std::nullopt, {}}}) {
    Flags flags{c.flags, {}};
    EXPECT_EQ(chunk_pack_for_flags(pairs, c.chunk, flags.reader()), c.want) << c.chunk;
    EXPECT_EQ(flags.asked, c.asked) << c.chunk;
  }
}

// The story rule first, then the executable's area pack table (a base's
// new areas); doors play no part.
TEST(ServingPack, ListedPackTakesTheAreaTableAfterTheStoryRule) {
  constexpr std::uint32_t kLoad = 0x80010000;
  release::BootExe exe;
  exe.load_address = kLoad;
  exe.bytes.assign(2048 + 0x100 + 12, 0);  // the 2048-byte header, then memory from the load address
  const std::vector<ChunkPack> table = {{1400, 7}, {40, 9}, {0, 3}};
  for (std::size_t i = 0; i < table.size(); ++i) {
    testing::poke_u16(exe.bytes, 2048 + 0x100 + 4 * i, table[i].chunk);
    testing::poke_u16(exe.bytes, 2048 + 0x100 + 4 * i + 2, table[i].pack);
  }
  auto l = std::make_shared<layout::Layout>();
  l->area_packs = layout::TableDecl{true, kLoad + 0x100, 3};
  exe.layout = l;
  const std::vector<ChunkPack> pairs = {{40, 10}, {188, 22}};
  struct Case {
    std::uint32_t chunk;
    std::set<std::uint16_t> flags;
    std::optional<std::uint32_t> want;
  };
  for (const Case& c : std::initializer_list<Case>{
           {40, {}, 10},                   // the pair, not the table's entry
           {40, {247}, 9},                 // the story rule serves none: the table's entry
           {1400, {}, 7},                  // a new area only the table names
           {188, {}, std::nullopt},        // no flag 186, and no table entry
           {1401, {}, std::nullopt}}) {
    Flags flags{c.flags, {}};
    EXPECT_EQ(listed_pack_for_chunk(pairs, exe, c.chunk, flags.reader()), c.want) << c.chunk;
  }
}

struct Opened {
  testing::BuiltDisc built;
  std::shared_ptr<const fs::OpenDisc> disc;
  overlay::StagedFiles staged;
  WorldSource source() const { return {{disc->image, *disc->table, &staged}, disc->exe}; }
};

Bytes pack_with_doors(const std::vector<std::pair<std::uint16_t, std::pair<std::int16_t, std::int16_t>>>& doors) {
  testing::PackSpec spec;
  testing::PackTriggerGroup group{.chunk = 1, .lists = {}};
  testing::PackTriggerList gated{.flag = 300, .records = {}};
  for (const auto& [to, at] : doors) gated.records.push_back(testing::door_words(0, 0, 0, to, at.first, at.second));
  group.lists.push_back(std::move(gated));
  spec.table1.push_back(std::move(group));
  return testing::build_npc_pack(spec).bytes;
}

TEST(ServingPack, ArrivalPointsAndPackLookups) {
  Opened o{testing::DiscBuilder()
               .chunk(2, testing::walk_layer_chunk(testing::height_layer(-8)))
               .file("npc/5", pack_with_doors({{2, {30, -40}}, {326, {1, 2}}}))
               .file("npc/7", pack_with_doors({{2, {-5, 9}}, {2, {30, -40}}}))
               .build(),
           nullptr,
           {}};
  o.disc = testing::open_built_disc(o.built);
  ASSERT_TRUE(o.disc);
  o.staged["chunk/326"] = std::make_shared<const Bytes>(testing::walk_layer_chunk(testing::height_layer(-8)));
  const WorldSource source = o.source();
  const auto packs = index_packs(source);

  const std::vector<WalkPoint> extra = {{30, -40}, {7, 7}};
  struct Case {
    std::uint32_t chunk;
    std::vector<WalkPoint> want;
  };
  for (const Case& c : std::initializer_list<Case>{
           // Once however many packs hold it; the extra points after, a repeat kept.
           {2, {{-5, 9}, {30, -40}, {30, -40}, {7, 7}}},
           // The retail start, once, after the doors.
           {326, {{1, 2}, {508, 76}, {30, -40}, {7, 7}}},
           {9, {{30, -40}, {7, 7}}}}) {
    EXPECT_EQ(chunk_arrival_points(source, c.chunk, packs, extra), c.want) << c.chunk;
  }

  // The walk map is the same with the packs read here or handed in.
  auto read_here = load_chunk_walk_map(source, 2, extra);
  auto handed = load_chunk_walk_map(source, 2, extra, packs);
  ASSERT_TRUE(read_here && handed);
  EXPECT_EQ(read_here->heights, handed->heights);
  EXPECT_EQ(read_here->kinds, handed->kinds);
  EXPECT_EQ(read_here->regions, handed->regions);
  EXPECT_EQ(read_here->stand, handed->stand);
  EXPECT_FALSE(load_chunk_walk_map(source, 600, extra));  // no chunk there

  const auto never = [](std::uint16_t) { return false; };
  EXPECT_EQ(find_pack_with_door_to_chunk(packs, 2), 5u);
  EXPECT_EQ(find_pack_with_door_to_chunk(packs, 9), std::nullopt);
  // The disc's ovr/2 has no pairs and the retail executable no area table: the doors decide.
  EXPECT_EQ(pack_for_chunk(source, 2, never).value(), 5u);
  EXPECT_EQ(pack_for_chunk(source, 9, never).value(), std::nullopt);
  // The same with the packs handed in; packs handed in are the ones looked at.
  EXPECT_EQ(pack_for_chunk(source, 2, never, nullptr, packs).value(), 5u);
  EXPECT_EQ(pack_for_chunk(source, 2, never, nullptr, std::span(packs).subspan(6)).value(), 7u);
  const std::map<std::uint32_t, std::uint32_t> view = {{9, 44}};
  EXPECT_EQ(pack_for_chunk(source, 9, never, &view).value(), 44u);
}

// The chunks a door can go on instead: a pack's door in or a captured
// view's assignment serves a chunk; the nearest come first, the lower of two
// as near, and the answer is in ascending order.
TEST(ServingPack, ServedChunksNearAChunkNoPackServes) {
  Opened o{testing::DiscBuilder()
               .file("npc/5", pack_with_doors({{2, {0, 0}}, {326, {0, 0}}}))
               .file("npc/7", pack_with_doors({{9, {0, 0}}}))
               .build(),
           nullptr,
           {}};
  o.disc = testing::open_built_disc(o.built);
  ASSERT_TRUE(o.disc);
  const WorldSource source = o.source();
  const auto packs = index_packs(source);
  const auto never = [](std::uint16_t) { return false; };
  const std::map<std::uint32_t, std::uint32_t> beside = {{3, 1}, {5, 1}};
  struct Case {
    const char* what;
    std::uint32_t chunk;
    std::size_t count;
    const std::map<std::uint32_t, std::uint32_t>* view;
    std::vector<std::uint32_t> want;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"the three nearest, far ones included", 5, 3, nullptr, {2, 9, 326}},
           {"only as many as asked", 5, 2, nullptr, {2, 9}},
           {"never the chunk itself", 2, 1, nullptr, {9}},
           {"the lower of two as near", 4, 1, &beside, {3}},
           {"a view's assignments with the doors", 4, 3, &beside, {2, 3, 5}},
           {"none past the last chunk of the game", 523, 4, nullptr, {2, 9, 326}}}) {
    auto near = served_chunks_near(source, c.chunk, never, c.count, c.view, packs);
    ASSERT_TRUE(near) << c.what;
    EXPECT_EQ(*near, c.want) << c.what;
  }

  const std::string head =
      "Chunk 5 has no NPC pack of its own (the game keeps the pack of the chunk the Knight came from), so a door "
      "there would be missing on some visits; put it on a chunk that has a pack";
  const std::pair<std::vector<std::uint32_t>, std::string> sentences[] = {
      {{}, "."}, {{2}, ", such as chunk 2."}, {{2, 9}, ", such as chunk 2 or 9."}, {{2, 9, 326}, ", such as chunk 2, 9 or 326."}};
  for (const auto& [near, tail] : sentences) EXPECT_EQ(packless_door_sentence(5, near), head + tail);
}

}  // namespace
}  // namespace tw::core::world
