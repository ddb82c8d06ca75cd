/*
 * Pins the views mostly by their exact JSON text, so key order, signedness and null for absent
 * optionals are checked along with the values. Two builders make the trigger records, and the
 * tests pass them through the record, group and area functions. Actor summaries are tested alone
 * and then reused as talk targets, and the last test covers hotspots inside a full reply.
 */
#include "tw-core/npc/views/trigger_views.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "tw-core/json/record.hpp"
#include "tw-core/json/value.hpp"

namespace tw::core::npc {
namespace {

using trigger::TriggerGroup;
using trigger::TriggerKind;
using trigger::TriggerList;
using trigger::TriggerRecord;

// The fixed values exercise sign and width: x and tx must stay negative, while flags 0x8001 must
// come out as 32769 and not as a negative number.
TriggerRecord door(std::uint32_t at, std::uint16_t facing, std::uint16_t to) {
  TriggerRecord r;
  r.at = at;
  r.kind = TriggerKind::Door;
  r.x = -100;
  r.z = 200;
  r.facing = facing;
  r.to = to;
  r.tx = -2048;
  r.tz = 2047;
  r.flags = 0x8001;
  r.pack = 49;
  r.music = 3;
  return r;
}
// `value` goes to the field the kind uses: actor for a talk, flag for a set or clear, typ for any
// other.
TriggerRecord short_record(std::uint32_t at, TriggerKind kind, std::uint16_t value) {
  TriggerRecord r;
  r.at = at;
  r.kind = kind;
  r.x = 1;
  r.z = -1;
  if (kind == TriggerKind::Talk) r.actor = value;
  if (kind == TriggerKind::Set || kind == TriggerKind::Clear) r.flag = value;
  if (kind == TriggerKind::Other) {
    r.typ = value;
    // All 16 bits are set so that the view's signed cast is visible, as -1 in the JSON.
    r.arg = 0xFFFF;
  }
  return r;
}

// Each kind writes `kind` first and then its own keys; the type word decides.
TEST(TriggerViews, RecordsByKind) {
  struct Case {
    const char* what;
    TriggerRecord record;
    const char* expected;
  };
  const Case cases[] = {
      {"door of facing 3", door(16, 3, 323),
       R"({"kind":"door","at":16,"x":-100,"z":200,"facing":3,"to":323,"tx":-2048,"tz":2047,"flags":32769,)"
       R"("pack":49,"music":3})"},
      {"set", short_record(8, TriggerKind::Set, 77), R"({"kind":"set","at":8,"x":1,"z":-1,"flag":77})"},
      {"clear", short_record(8, TriggerKind::Clear, 511), R"({"kind":"clear","at":8,"x":1,"z":-1,"flag":511})"},
      {"talk", short_record(8, TriggerKind::Talk, 4), R"({"kind":"talk","at":8,"x":1,"z":-1,"actor":4})"},
      {"other of type 12", short_record(8, TriggerKind::Other, 12),
       R"({"kind":"other","at":8,"x":1,"z":-1,"typ":12,"arg":-1})"},
  };
  for (const Case& c : cases) EXPECT_EQ(json::to_text(trigger_record_view(c.record)), c.expected) << c.what;

  // The braces give at 40, chunk 7 and table 1, then the rungs. The table number is written as
  // `pass`, ahead of the other keys.
  const std::vector<TriggerGroup> groups{{40, 7, 1, {{44, 0, {short_record(46, TriggerKind::Set, 9)}}}}};
  EXPECT_EQ(json::to_text(trigger_group_records(groups)),
            R"([{"pass":1,"at":40,"chunk":7,"rungs":[{"at":44,"flag":0,"records":[)"
            R"({"kind":"set","at":46,"x":1,"z":-1,"flag":9}]}]}])");
}

TEST(TriggerViews, ActorSummariesNameThePartyAndSpeakers) {
  std::vector<ActorInfo> actors(4);
  for (std::uint32_t i = 0; i < actors.size(); ++i) {
    actors[i].slot = i;
    actors[i].party = i < 2;
    // Each actor gets a speaker, so slots 0 and 1 prove that the fixed names win over it and slot
    // 2 proves that it is otherwise kept.
    actors[i].speaker = "Ada";
  }
  // Without a speaker, a slot above 1 has no name at all, which must be written as null and not
  // left out.
  actors[3].speaker.reset();
  actors[3].object = true;
  actors[3].home = 300;
  actors[3].script = 0x40;
  const auto s = actor_summaries(actors);
  ASSERT_EQ(s.size(), 4u);
  EXPECT_EQ(s[0].name, "Knight");
  EXPECT_EQ(s[1].name, "Baby");
  EXPECT_EQ(s[2].name, "Ada");
  EXPECT_EQ(json::to_text(s[3]), R"({"slot":3,"name":null,"party":false,"object":true,"home":300,"script":64})");
}

// Which rung fires: flag 0 always, 1..511 when set, 512 and above never.
TEST(TriggerViews, FiringRungOfEachGroup) {
  // The rungs carry no records because the choice of the firing one depends on the gates and the
  // flags alone.
  const auto list = [](std::uint32_t at, std::uint16_t flag) { return TriggerList{at, flag, {}}; };
  struct Case {
    const char* what;
    std::vector<TriggerList> rungs;
    std::set<std::uint16_t> flags;
    std::optional<std::uint64_t> active;
  };
  // `active` is the expected rung index. With gates 5 and 0 and no flag set, index 0 fails and
  // index 1 fires; with flag 5 set, index 0 fires and the rung with gate 0 stays inactive.
  const Case cases[] = {
      {"flag 0 after others fires when none before does", {list(0, 5), list(2, 0)}, {}, 1},
      {"a set flag before it fires first", {list(0, 5), list(2, 0)}, {5}, 0},
      {"flag 600 never fires, even in the set", {list(0, 600), list(2, 7)}, {600, 7}, 1},
      {"no rung fires", {list(0, 600), list(2, 7)}, {600}, std::nullopt},
      {"flag 511 is a flag", {list(0, 511)}, {511}, 0},
      {"no rungs", {}, {}, std::nullopt},
  };
  for (const Case& c : cases) {
    // The first group belongs to chunk 5 and must be filtered out, which leaves the group at 20 as
    // the single view.
    const std::vector<TriggerGroup> groups{{10, 5, 0, {}}, {20, 6, 0, c.rungs}};
    const auto views =
        area_trigger_groups(groups, 6, [&](std::uint16_t f) { return c.flags.contains(f); }, TriggerRowSources{});
    ASSERT_EQ(views.size(), 1u) << c.what;
    EXPECT_EQ(views[0].at, 20u) << c.what;
    EXPECT_EQ(views[0].active, c.active) << c.what;
    for (std::size_t i = 0; i < views[0].rungs.size(); ++i) {
      // An empty optional equals no index, so in the cases where nothing fires this requires each
      // rung to be inactive.
      EXPECT_EQ(views[0].rungs[i].active, c.active == i) << c.what << " rung " << i;
    }
  }
}

// A row looks up the moved position, the talk target and the added door.
TEST(TriggerViews, RowsCarryWhatTheProjectChanged) {
  // Three actors fill slots 0 to 2, so the talk record for actor 2 finds Mia and the one for actor
  // 3, just past the end, gets a null target.
  std::vector<ActorInfo> infos(3);
  for (std::uint32_t i = 0; i < infos.size(); ++i) infos[i].slot = i;
  infos[2].speaker = "Mia";
  const auto actors = actor_summaries(infos);
  // Both maps are keyed by the record's offset: 30 is the set record below and 60 is the door.
  const std::map<std::uint32_t, std::array<std::int16_t, 2>> retail{{30, {-5, 6}}};
  // The index is 0 on purpose, since an added door with index 0 must be written as 0 and stay
  // distinct from the null of a record that was not added.
  const std::map<std::uint32_t, std::uint32_t> added{{60, 0}};
  const std::vector<TriggerGroup> groups{
      {10, 9, 1,
       {{12, 0,
         {short_record(14, TriggerKind::Talk, 2), short_record(22, TriggerKind::Talk, 3),
          short_record(30, TriggerKind::Set, 4), door(60, 1, 12)}},
        {40, 0, {}}}}};
  // The flag reader is empty here. The rung at 12 still fires because its gate is 0, and the rung
  // at 40, also with gate 0, comes too late.
  const auto views = area_trigger_groups(groups, 9, {}, TriggerRowSources{&actors, &retail, &added});
  ASSERT_EQ(views.size(), 1u);
  EXPECT_EQ(json::to_text(views[0]),
            R"({"pass":1,"at":10,"active":0,"rungs":[{"at":12,"flag":0,"active":true,"records":[)"
            R"({"kind":"talk","at":14,"x":1,"z":-1,"actor":2,"retail":null,)"
            R"("target":{"slot":2,"name":"Mia","party":false,"object":false,"home":0,"script":0},"added":null},)"
            R"({"kind":"talk","at":22,"x":1,"z":-1,"actor":3,"retail":null,"target":null,"added":null},)"
            R"({"kind":"set","at":30,"x":1,"z":-1,"flag":4,"retail":[-5,6],"target":null,"added":null},)"
            R"({"kind":"door","at":60,"x":-100,"z":200,"facing":1,"to":12,"tx":-2048,"tz":2047,"flags":32769,)"
            R"("pack":49,"music":3,"retail":null,"target":null,"added":0}]},)"
            R"({"at":40,"flag":0,"active":false,"records":[]}]})");
}

TEST(TriggerViews, HotspotsAndTheReply) {
  trigger::ExeTrigger warp;
  warp.addr = 0x80012340;
  warp.kind = trigger::ExeTriggerKind::Warp;
  warp.x = 10;
  warp.z = -20;
  warp.index = 2;
  warp.facing = 4;
  warp.to = 188;
  warp.tx = 1;
  warp.tz = 2;
  warp.flags = 0x4000;
  // The kind is left at its default, and the expected text relies on that default being turned
  // into a script hotspot.
  trigger::ExeTrigger script;
  script.addr = 0x80012350;
  script.code = 0x30005;
  // The missing pack must appear as null and the empty lists as [], so a reader of the reply finds
  // each key even when the area has no pack.
  TriggersReply reply{326, std::nullopt, {}, {hotspot_view(warp), hotspot_view(script)}, {}, {{508, 76}}};
  EXPECT_EQ(json::to_text(reply),
            R"({"chunk":326,"pack":null,"groups":[],"hotspots":[)"
            R"({"kind":"warp","addr":2147558208,"x":10,"z":-20,"index":2,"facing":4,"to":188,"tx":1,"tz":2,)"
            R"("flags":16384},{"kind":"script","addr":2147558224,"x":0,"z":0,"code":196613}],"moved":[],)"
            R"("entries":[[508,76]]})");
  reply.moved.push_back({30, 1, 2, 3, 4});
  // Going through a JSON value sorts the keys, so retailX and retailZ come before x and z,
  // although the braces above give x and z first.
  EXPECT_EQ(json::to_text(json::to_value(reply.moved[0])), R"({"at":30,"retailX":3,"retailZ":4,"x":1,"z":2})");
}

}  // namespace
}  // namespace tw::core::npc
