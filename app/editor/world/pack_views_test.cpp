#include "editor/world/pack_views.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "editor/state/base_read.hpp"
#include "tw-core/bytes/bytes.hpp"
#include "tw-core/container/pack_tables.hpp"
#include "tw-core/edit/text/pack_edits.hpp"
#include "tw-core/edit/text/trigger_writes.hpp"
#include "tw-core/fs/open_disc.hpp"
#include "tw-core/json/record.hpp"
#include "tw-core/npc/pack_header.hpp"
#include "tw-core/testing/chunks.hpp"
#include "tw-core/testing/containers.hpp"
#include "tw-core/testing/opened_disc.hpp"
#include "tw-core/testing/pack_builder.hpp"

namespace tw::editor::world {
namespace {

using core::Bytes;
namespace t = core::testing;

// ovr/2 with the chunk-to-pack pairs at the retail table's place.
Bytes ovr2_with_pairs(const std::vector<std::pair<std::uint16_t, std::uint16_t>>& pairs) {
  Bytes out(core::container::kChunkPackTableOffset + 4 * (pairs.size() + 1), 0);
  std::size_t at = core::container::kChunkPackTableOffset;
  for (const auto& [chunk, pack] : pairs) {
    t::poke_u16(out, at, chunk);
    t::poke_u16(out, at + 2, pack);
    at += 4;
  }
  return out;
}

// Chunk 40: a door to 41 behind flag 600, else a talk to slot 2 and a flag
// set; a door into 326 at the new-game start.
t::PackSpec area_spec(std::uint16_t talk_slot) {
  t::PackSpec spec;
  spec.actors.resize(3);
  spec.table1 = {{.chunk = 40,
                  .lists = {{.flag = 600, .records = {t::door_words(10, 20, 2, 41, 100, 200)}},
                            {.flag = 0,
                             .records = {t::short_words(-30, 40, 10, talk_slot), t::short_words(5, 6, 8, 77)}}}},
                 {.chunk = 41, .lists = {{.flag = 0, .records = {t::door_words(0, 0, 0, 326, 508, 76)}}}}};
  spec.table2 = {{.chunk = 40, .lists = {{.flag = 0, .records = {t::short_words(1, 2, 12, 0xFFFF)}}}}};
  return spec;
}
Bytes area_pack(std::uint16_t talk_slot) { return t::build_npc_pack(area_spec(talk_slot)).bytes; }

// The same tables in a pack that can take added actors and characters: a
// model, a program, a ladder, people who may be copied, and table 2 right
// after table 1 (its place is the room added actors take).
t::PackSpec roomy_area_spec() {
  t::PackSpec spec = area_spec(2);
  spec.table2_place = t::Table2Place::AfterTable1;
  t::TmdSpec tmd;
  tmd.objects.push_back({4, 2, {}, 0});
  spec.models = {t::tmd_file(tmd)};
  spec.programs = {Bytes{0x00}};
  spec.ladders = {{0xA005, 100, 0, 200, 7, 0xA000, 0x7FFF}};
  spec.actors.assign(3, {.home = 40, .model = 0, .d = 0x0201, .program = 0, .ladder = 0});
  return spec;
}

core::trigger::TriggerRecord door_to_41() {
  core::trigger::TriggerRecord door;
  door.kind = core::trigger::TriggerKind::Door;
  door.x = 300;
  door.z = 300;
  door.facing = 1;
  door.to = 41;
  door.tx = 7;
  door.tz = 8;
  return door;
}

// The D offset of the pack's first record of `kind`.
std::optional<std::uint32_t> first_record_at(const Bytes& pack, core::trigger::TriggerKind kind) {
  const auto header = core::npc::parse_npc_pack_header(pack);
  if (!header) return std::nullopt;
  for (const auto& g : core::trigger::pack_trigger_tables(*header, pack)) {
    for (const auto& list : g.lists) {
      for (const auto& r : list.records) {
        if (r.kind == kind) return r.at;
      }
    }
  }
  return std::nullopt;
}

// Every door row of the reply that leads to 41 from (300, 300): its `added`.
std::vector<std::optional<std::uint32_t>> added_door_rows(const core::npc::TriggersReply& reply) {
  std::vector<std::optional<std::uint32_t>> out;
  for (const auto& g : reply.groups) {
    for (const auto& rung : g.rungs) {
      for (const auto& row : rung.records) {
        if (const auto* d = std::get_if<core::npc::TriggerRowOf<core::npc::DoorTrigger>>(&row.value)) {
          if (d->to == 41 && d->x == 300) out.push_back(d->added);
        }
      }
    }
  }
  return out;
}

struct PackWorld {
  explicit PackWorld(Bytes pack10 = area_pack(2)) {
    auto built = t::DiscBuilder()
                     .chunk(40, t::walk_layer_chunk(t::height_layer(-8)))
                     .file("npc/10", std::move(pack10))
                     .file("npc/39", area_pack(0))
                     .build();
    disc = t::open_built_disc(built);
    app.set_disc(disc);
    stage("ovr/2", ovr2_with_pairs({{40, 10}, {60, 22}, {188, 22}}));
  }
  void stage(const std::string& id, Bytes bytes) {
    files[id] = std::make_shared<const Bytes>(std::move(bytes));
    app.replace_overlay(files);
  }
  std::shared_ptr<const WorldEntry> entry() { return cache.entry(app, disc); }
  ReferenceReader reference() {
    return [this](std::string_view id) { return state::read_file_via_base(app, *disc, id); };
  }
  core::CommandResult<core::npc::TriggersReply> triggers(std::uint32_t chunk, FlagSet flags,
                                                         std::optional<std::uint32_t> pack = std::nullopt) {
    return list_area_triggers(*entry(), reference(), chunk, flags, pack);
  }

  state::DiscHandle disc;
  state::AppState app;
  state::Overlay files;
  WorldCache cache;
};

TEST(WorldPackViews, AreaTriggersUnderAStoryState) {
  PackWorld w;
  ASSERT_TRUE(w.disc);
  auto plain = w.triggers(40, {});
  ASSERT_TRUE(plain) << plain.error().message;
  EXPECT_EQ(plain->pack, 10u);
  ASSERT_EQ(plain->groups.size(), 2u);  // table 1, then table 2
  EXPECT_EQ(plain->groups[0].active, 1u);
  EXPECT_EQ(plain->groups[1].pass, 1u);
  EXPECT_TRUE(plain->moved.empty());
  EXPECT_TRUE(plain->entries.empty());
  const std::string text = core::json::to_text(plain->groups[0].rungs[1].records[0]);
  EXPECT_NE(text.find(R"("target":{"slot":2,"name":null)"), std::string::npos) << text;

  // Flag 600 passes the plain test only: the groups keep the unconditional rung.
  auto high = w.triggers(40, {600});
  ASSERT_TRUE(high);
  EXPECT_EQ(high->groups[0].active, 1u);

  // Pack 10 becomes 39 under flag 230; a pack given is shown as it is.
  EXPECT_EQ(w.triggers(40, {230})->pack, 39u);
  EXPECT_EQ(w.triggers(40, {230}, 10)->pack, 10u);

  // The new-game start and a door arriving on it: one entry.
  auto start = w.triggers(326, {});
  ASSERT_TRUE(start);
  EXPECT_EQ(start->pack, 10u);  // no pair names it: the first pack with a door into it
  EXPECT_EQ(start->entries, (std::vector<std::array<std::int16_t, 2>>{{508, 76}}));

  // A pack that doesn't exist is the read error of its file.
  auto missing = w.triggers(40, {}, 48);
  ASSERT_FALSE(missing);
}

TEST(WorldPackViews, ContentsOfEveryRetailChunk) {
  PackWorld w;
  ASSERT_TRUE(w.disc);
  const auto index = cached_world_index(*w.entry());
  struct Case {
    const char* what;
    FlagSet flags;
    std::uint32_t chunk;
    std::optional<std::uint32_t> pack;
    std::optional<std::uint32_t> doors;
    std::size_t marks;
  };
  const Case cases[] = {
      {"chunk 40 with no flag", {}, 40, 10, 0, 3},
      {"flag 600 fires for doors, not for marks", {600}, 40, 10, 1, 3},
      {"flag 230 serves pack 39", {230}, 40, 39, 0, 3},
      {"flag 247 leaves packs 4 and 6 only", {247}, 40, std::nullopt, std::nullopt, 0},
      {"a pack the disc lacks still counts doors from its empty row", {}, 60, 22, 0, 0},
      {"chunk 188 needs flag 186", {}, 188, std::nullopt, std::nullopt, 0},
      {"chunk 188 with flag 186", {186}, 188, 25, 0, 0},
      {"a chunk no pair names", {}, 41, std::nullopt, std::nullopt, 0},
  };
  for (const Case& c : cases) {
    const auto lines = world_contents_body(*index, c.flags);
    ASSERT_EQ(lines.size(), 524u);
    const ChunkContents& line = lines[c.chunk];
    EXPECT_EQ(line.pack, c.pack) << c.what;
    EXPECT_EQ(line.doors, c.doors) << c.what;
    EXPECT_EQ(line.marks.size(), c.marks) << c.what;
  }
  const auto lines = world_contents_body(*index, {600});
  EXPECT_EQ(core::json::to_text(lines[40]),
            R"({"pack":10,"doors":1,"marks":[[1,-30,40,2],[2,5,6,77],[4,1,2,12]]})");
}

TEST(WorldPackViews, BudgetsOfThePacks) {
  PackWorld w;
  ASSERT_TRUE(w.disc);
  t::PackSpec crowded;
  crowded.actors.resize(81);
  crowded.table2 = {{.chunk = 5, .lists = {{.flag = 0, .records = {t::door_words(0, 0, 0, 6, 0, 0)}}}}};
  w.files.clear();
  auto built = t::DiscBuilder()
                   .file("npc/10", area_pack(2))
                   .file("npc/17", area_pack(2))
                   .file("npc/20", t::build_npc_pack(crowded).bytes)
                   .build();
  w.disc = t::open_built_disc(built);
  ASSERT_TRUE(w.disc);
  w.app.set_disc(w.disc);
  const auto rows = pack_budgets_body(*w.entry(), w.reference());
  std::vector<std::uint32_t> packs;
  for (const PackBudgetRow& r : rows) packs.push_back(r.pack);
  EXPECT_EQ(packs, (std::vector<std::uint32_t>{10, 20}));  // never 17
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1].budget.characters, 81u);
  EXPECT_EQ(rows[1].budget.characters_left, 0u);
}

// A staged pack: its view names its added door by its index; the views of
// the other packs are read again, those kept over a change to no pack.
TEST(WorldPackViews, StagedPackShowsItsAddedDoor) {
  PackWorld w;
  ASSERT_TRUE(w.disc);
  auto before = w.triggers(40, {});
  ASSERT_TRUE(before);
  const auto other = chunk_triggers_cached(*w.entry(), w.reference(), 39);
  ASSERT_TRUE(other);
  w.stage("bgm/1", Bytes{1, 2, 3});  // no pack changed: the views stay
  EXPECT_EQ(*chunk_triggers_cached(*w.entry(), w.reference(), 39), *other);

  const Bytes retail = area_pack(2);
  auto rebuilt = core::edit::text::restage_pack_doors(retail, retail, {{door_to_41(), 40, 0}});
  ASSERT_TRUE(rebuilt) << rebuilt.error().message;
  w.stage("npc/10", rebuilt->bytes);

  auto after = w.triggers(40, {});
  ASSERT_TRUE(after) << after.error().message;
  EXPECT_EQ(added_door_rows(*after), (std::vector<std::optional<std::uint32_t>>{0u}));
  // A staged pack empties the views: pack 39's is read again, the same.
  const auto again = chunk_triggers_cached(*w.entry(), w.reference(), 39);
  ASSERT_TRUE(again);
  EXPECT_NE(*again, *other);
  EXPECT_EQ((*again)->groups, (*other)->groups);
  EXPECT_TRUE((*again)->moved.empty());
}

// Records the project moved are named as the trigger edits name them, by
// their retail offset, also in a staged pack whose added actor, added door
// and added character moved the tables: the reply lists the move, the row
// of the record shows its reference place, the added door its index, and
// the offset listed is the one a trigger write takes to put it back. A pack
// the readings can't relate to its reference is refused, never shown as
// unedited.
TEST(WorldPackViews, MovesAreNamedAsTheTriggerEditsNameThem) {
  namespace text = core::edit::text;
  const Bytes retail = t::build_npc_pack(roomy_area_spec()).bytes;
  PackWorld w(retail);
  ASSERT_TRUE(w.disc);
  const auto set_at = first_record_at(retail, core::trigger::TriggerKind::Set);
  ASSERT_TRUE(set_at);

  struct Case {
    const char* what;
    text::PackEdits edits;
    bool shifted;  // the project holds the set record elsewhere than retail
  };
  text::PackEdits crowded;
  crowded.added_actors = {core::npc::AddedActor{.source = 2, .chunk = 40}};
  crowded.doors = {{door_to_41(), 40, 0}};
  t::TmdSpec tmd;
  tmd.objects.push_back({4, 2, {}, 0});
  crowded.characters = {{"Pim", t::tmd_file(tmd), {{1, 2}}, Bytes(24, 0x44), 0x0100}};
  const Case cases[] = {{"moved in place", {}, false}, {"with added actor, door and character", crowded, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto edited = text::rebuild_pack_text_section(retail, retail, c.edits);
    ASSERT_TRUE(edited) << edited.error().message;
    auto project = text::apply_trigger_writes(retail, edited->bytes, {{*set_at, -700, 6}});
    ASSERT_TRUE(project) << project.error().message;
    auto layers = text::diff_pack_edits(retail, *project);
    ASSERT_TRUE(layers) << layers.error().message;
    EXPECT_EQ(layers->characters.size(), c.edits.characters.size());
    EXPECT_EQ(first_record_at(*project, core::trigger::TriggerKind::Set) != set_at, c.shifted);
    w.stage("npc/10", *project);

    auto reply = w.triggers(40, {});
    ASSERT_TRUE(reply) << reply.error().message;
    ASSERT_EQ(reply->moved.size(), 1u);
    EXPECT_EQ(core::json::to_text(reply->moved[0]),
              fmt::format(R"({{"at":{},"x":-700,"z":6,"retailX":5,"retailZ":6}})", *set_at));
    const std::string rows = core::json::to_text(reply->groups[0].rungs[1].records[1]);
    EXPECT_EQ(rows, fmt::format(R"({{"kind":"set","at":{},"x":-700,"z":6,"flag":77,"retail":[5,6],)"
                                R"("target":null,"added":null}})",
                                *set_at));
    const auto added = added_door_rows(*reply);
    EXPECT_EQ(added.empty(), c.edits.doors.empty());
    if (!added.empty()) {
      EXPECT_EQ(added.front(), 0u);
    }

    auto back = text::apply_trigger_writes(retail, *project, {{reply->moved[0].at, std::nullopt, std::nullopt}});
    ASSERT_TRUE(back) << back.error().message;
    w.stage("npc/10", *back);
    auto unmoved = w.triggers(40, {});
    ASSERT_TRUE(unmoved) << unmoved.error().message;
    EXPECT_TRUE(unmoved->moved.empty());
  }

  // Fewer actor records than the reference: a pack written as a whole file.
  t::PackSpec fewer = roomy_area_spec();
  fewer.actors.resize(2);
  w.stage("npc/10", t::build_npc_pack(fewer).bytes);
  auto replaced = w.triggers(40, {});
  ASSERT_FALSE(replaced);
  EXPECT_EQ(replaced.error().code, "DOOR_TABLE_CHANGED") << replaced.error().message;
}

}  // namespace
}  // namespace tw::editor::world
