#include "tw-core/edit/scene/pack_scenes.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "tw-core/json/record.hpp"
#include "tw-core/testing/pack_builder.hpp"

namespace tw::core::edit::scene {
namespace {

using testing::short_words;

Bytes op(std::uint8_t code, std::uint32_t at) {
  return Bytes{code, static_cast<std::uint8_t>(at), static_cast<std::uint8_t>(at >> 8)};
}
Bytes program(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  out.push_back(0x00);
  return out;
}
const Bytes kWarp{0x19, 5, 0, 12, 0, 0, 0, 0, 0, 0, 0};

// Slot 2 is started by a talk record in chunk 12; slot 3 is talked to and
// taken out; slot 4 an examine spot (it takes no actor number); slots 5 to 7
// (numbers 4 to 6) are started in chunks 14 and 15, slot 6 only from a
// record emptied out of reach; slot 8's home is no area.
struct ScenePack {
  testing::BuiltPack built;
  std::uint32_t p0 = 0, p2 = 0;
};

ScenePack scene_pack() {
  testing::PackSpec spec;
  spec.pad_to_sector = false;
  spec.texts = {Bytes{'M', 'a', 'y', 'o', 'r'}, Bytes{'H', 'e', 'l', 'l', 'o', ' ', ' ', ' ', 't', 'h', 'e', 'r', 'e'},
                Bytes{'B', 'y', 'e'}, Bytes{' ', 'G', 'u', 'a', 'r', 'd', ' '}};
  spec.programs = {Bytes(13, 0), Bytes(15, 0), Bytes(10, 0), Bytes(4, 0)};
  spec.d_tail = Bytes{0x00, 0xA0, 0xFF, 0x7F, 0, 0, 0, 0, 0, 0, 0, 0, 0x54, 0x52, 0xFF, 0xFF};
  const auto actor = [](std::uint16_t home, std::size_t program, std::uint32_t d = 0) {
    return testing::PackActor{.home = home, .d = d, .program = program, .ladder = {}};
  };
  spec.actors = {actor(12, 3),        actor(12, 3), actor(12, 0), actor(12, 2), actor(12, 2, 0x0400),
                 actor(14, 2),        actor(14, 2), actor(15, 2), actor(600, 2)};
  spec.table1 = {{12, {{0, {short_words(100, 200, 10, 2)}}}}};
  spec.table2 = {{14,
                  {{0x21, {short_words(0x7000, 0x7000, 10, 5)}},
                   {0x22, {short_words(5, 6, 10, 4)}},
                   {0, {short_words(7, 8, 10, 4), short_words(1, 1, 10, 40)}}}},
                 {15, {{0, {short_words(9, 10, 10, 6)}}}}};
  const auto programs = [](const testing::BuiltPack& first) {
    const auto& t = first.text_at;
    return std::vector<Bytes>{
        program({op(0x1F, t[0]), op(0x01, t[1]), op(0x22, 3), op(0x2F, first.program_at[1])}),
        program({op(0x02, t[2]), kWarp}),
        program({op(0x1F, t[3]), op(0x01, t[2]), op(0x3A, t[2])}),
        program({op(0x08, 1)}),
    };
  };
  auto built = testing::build_with_programs(spec, programs);
  // Slot 3 points at the removal record, the D tail.
  const auto at = std::ranges::search(built.bytes, spec.d_tail);
  spec.actors[3].placement = static_cast<std::uint32_t>(at.begin() - built.bytes.begin() - built.d);
  built = testing::build_with_programs(spec, programs);
  return {built, built.program_at[0], built.program_at[2]};
}

TEST(PackScenes, TriggeredScenesThenTalksWithWhatTheirProgramsUse) {
  const ScenePack f = scene_pack();
  const auto header = npc::parse_npc_pack_header(f.built.bytes);
  ASSERT_TRUE(header.has_value());
  const PackScene guard{.script = f.p2, .speaker = "Guard", .line = "Bye", .lines = 1, .tags = {"choice"}};
  const auto with = [&](SceneKind kind, std::uint32_t slot, std::uint16_t chunk, std::int16_t x, std::int16_t z,
                        std::uint16_t flag, bool removed) {
    PackScene s = guard;
    s.kind = kind;
    s.slot = slot;
    s.chunk = chunk;
    s.x = x;
    s.z = z;
    s.flag = flag;
    s.removed = removed;
    return s;
  };
  const PackScene mayor{.kind = SceneKind::Trigger, .slot = 2, .chunk = 12, .x = 100, .z = 200, .script = f.p0,
                        .speaker = "Mayor", .line = "Hello there", .lines = 2, .tags = {"music", "warp"}};
  const std::vector<PackScene> want{
      mayor,
      // Named in two of three lists: the flag of the first.
      with(SceneKind::Trigger, 5, 14, 5, 6, 0x22, false),
      with(SceneKind::Trigger, 6, 14, 0x7000, 0x7000, 0x21, true),
      // An emptied record gives way to one at a real spot.
      with(SceneKind::Trigger, 7, 15, 9, 10, 0, false),
      with(SceneKind::Talk, 3, 12, 0, 0, 0, true),
  };
  // Compared as JSON, which names every difference.
  EXPECT_EQ(json::to_text(list_pack_scenes(*header, f.built.bytes)), json::to_text(want));
  EXPECT_TRUE(json::to_text(mayor).starts_with(
      R"({"kind":"trigger","slot":2,"chunk":12,"x":100,"z":200,"flag":0,"script":)"))
      << json::to_text(mayor);
}

TEST(PackScenes, UnreadableTablesAndProgramsGiveNothing) {
  const ScenePack f = scene_pack();
  const auto header = npc::parse_npc_pack_header(f.built.bytes);
  ASSERT_TRUE(header.has_value());
  // Programs past the D section's end.
  npc::NpcPackHeader far = *header;
  for (auto& a : far.actors) a.script = 0xFFF0;
  EXPECT_TRUE(list_pack_scenes(far, f.built.bytes).empty());
  // The pack cut after its first bytes of D: no tables, no programs.
  EXPECT_TRUE(list_pack_scenes(*header, ByteSpan(f.built.bytes).first(header->d + 8)).empty());
}

TEST(PackScenes, LiveScenesSkipRemovedOnes) {
  const ScenePack f = scene_pack();
  const auto found = find_live_scene(f.built.bytes, 5);
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->pack, f.built.bytes);
  EXPECT_EQ(found->header, npc::parse_npc_pack_header(f.built.bytes));
  EXPECT_EQ(found->scene.slot, 5u);
  EXPECT_EQ(found->scene.flag, 0x22);
  EXPECT_EQ(find_live_scene(f.built.bytes, 2)->scene.script, f.p0);
  for (std::uint32_t slot : {6u, 3u, 99u}) EXPECT_FALSE(find_live_scene(f.built.bytes, slot).has_value()) << slot;
  EXPECT_FALSE(find_live_scene(std::nullopt, 2).has_value());
  EXPECT_FALSE(find_live_scene(Bytes{1, 2, 3}, 2).has_value());
}

}  // namespace
}  // namespace tw::core::edit::scene
