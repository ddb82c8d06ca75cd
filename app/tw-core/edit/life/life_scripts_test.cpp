/*
 * Pins the generated programs as exact text and checks the pack functions by round trip: a pack is
 * built, actors go in or out, and text::diff_pack_edits reads the edits back for comparison. The
 * packs come from the testing builders, with five people in chunk 12 in the main cases, so added
 * actors start at slot 5. Where no edits should be left, the reference is a rebuild with none.
 * Refusals are checked by code and, in the table of cases, by the start of the message.
 */
#include "tw-core/edit/life/life_scripts.hpp"

#include <gtest/gtest.h>

#include "tw-core/edit/door/table2.hpp"
#include "tw-core/edit/scene/project_scenes.hpp"
#include "tw-core/edit/text/pack_edits.hpp"
#include "tw-core/engine/engine_profile.hpp"
#include "tw-core/testing/containers.hpp"
#include "tw-core/testing/pack_builder.hpp"

namespace tw::core::edit::life {
namespace {

// The comparison is exact, so a change of indentation, of the three-digit flag or of the branch
// order fails here.
TEST(LifeScripts, TheLockScriptByteForByte) {
  const WalkTarget to{-96, 0, 40, 1024};
  const std::string walk = "walk to(-96 0 40 1024)\n";
  EXPECT_EQ(locked_door_script_source(0x4A, kKeyItem, 7, to),
            "if flag(0x04A) {\n  " + walk +
                "} else if item(7) {\n"
                "  set 0x04A\n"
                "  ret2 7\n"
                "  say \"You unlock the door.\"\n  " +
                walk +
                "} else {\n"
                "  say \"It's locked.\"\n"
                "  knight_away\n"
                "}\n");
  // Any kind but kKeyItem leaves out the item branch, even though item 7 is still passed in.
  for (std::uint16_t kind : {0, 2}) {
    SCOPED_TRACE(kind);
    EXPECT_EQ(locked_door_script_source(0x4A, kind, 7, to),
              "if flag(0x04A) {\n  " + walk + "} else {\n  say \"It's locked.\"\n  knight_away\n}\n");
  }
}

TEST(LifeScripts, ResidentsAndParsing) {
  EXPECT_EQ(resident_script_source(" Mira ", "Hi \"you\""),
            "face_knight\nspeaker \"Mira\"\nsay \"Hi \\\"you\\\"\"\nno_speaker\n");
  EXPECT_EQ(resident_script_source("  ", "Hi"), "face_knight\nsay \"Hi\"\n");

  // The scripts this module writes read back; a fault names the program's owner as given.
  for (const std::string& source : {resident_script_source("Mira", "Hi"), resident_script_source("", "Hi"),
                                    locked_door_script_source(0x4A, kKeyItem, 7, {-96, 0, 40, 1024}),
                                    locked_door_script_source(0x4A, 0, 7, {-96, 0, 40, 1024})}) {
    SCOPED_TRACE(source);
    auto parsed = parse_life_script(source, "A resident");
    ASSERT_TRUE(parsed.has_value()) << parsed.error().message;
    EXPECT_FALSE(parsed->empty());
  }
  // The name is two spaces and comes back as given: parse_life_script doesn't trim it or put
  // another in its place.
  auto broken = parse_life_script("say (", "  ");
  ASSERT_FALSE(broken.has_value());
  EXPECT_EQ(broken.error().code, "LIFE_SCRIPT");
  EXPECT_TRUE(broken.error().message.starts_with("  's program doesn't parse: ")) << broken.error().message;
}

// A blank speaker gives the nameless form. Quotes and backslashes are escaped after line feeds
// have become {nl}, so one backslash in the message is written as two.
TEST(LifeScripts, LockedDoorMessage) {
  EXPECT_EQ(locked_door_message_script("   ", "Locked.").value(), "face_knight\nsay \"Locked.\"\n");
  EXPECT_EQ(locked_door_message_script(" Guard ", "Say \"pass\\word\"").value(),
            "face_knight\nspeaker \"Guard\"\nsay \"Say \\\"pass\\\\word\\\"\"\nno_speaker\n");
  EXPECT_EQ(locked_door_message_script("", "One\nTwo").value(), "face_knight\nsay \"One{nl}Two\"\n");
  // Tab and bell lie below 0x20, while 0x7F is refused by a comparison of its own; none of the
  // three is dropped or replaced.
  for (const std::string_view bad : {std::string_view("Tab\there"), std::string_view("Bell\a"), std::string_view("Del\x7F")}) {
    auto refused = locked_door_message_script("", bad);
    ASSERT_FALSE(refused.has_value()) << bad;
    EXPECT_EQ(refused.error().code, "TEXT_CHARS");
  }
  // The escaping must hold up in the parser too, down to a message of just a quote and a
  // backslash.
  for (const std::string& source : {locked_door_message_script("Guard", "One\nTwo").value(),
                                    locked_door_message_script("", "\"\\").value()}) {
    EXPECT_TRUE(parse_life_script(source, "Guard").has_value()) << source;
  }
}

TEST(LifeScripts, TheActorAResidentIsDressedAs) {
  testing::PackSpec spec;
  spec.programs = {Bytes{0x00}};
  const auto actor = [](std::uint32_t d, std::optional<std::size_t> program, std::uint32_t placement = 0) {
    return testing::PackActor{.d = d, .program = program, .ladder = {}, .placement = placement};
  };
  // Slots 0 and 1 would qualify but for the start at slot 2. Slots 2 to 5 are turned down, and
  // slot 6 shows that d = 0x0001 is no obstacle as long as the actor has a program.
  spec.actors = {actor(0, 0), actor(0, 0),
                 actor(0x0400, 0),              // an examine spot
                 actor(0x0100, 0),              // look kind 1
                 actor(0x0001, std::nullopt),   // no program
                 actor(0, 0, 0xFFFF0000),       // a hidden stand-in
                 actor(0x0001, 0)};
  EXPECT_EQ(find_dressable_actor(testing::build_npc_pack(spec).bytes), 6u);
  // Without slot 6 nothing qualifies, and the search must not fall back on slot 0 or 1.
  spec.actors.pop_back();
  EXPECT_EQ(find_dressable_actor(testing::build_npc_pack(spec).bytes), std::nullopt);
  // Bytes that don't parse as a pack give no actor, the same answer as a pack without a fitting
  // one.
  EXPECT_EQ(find_dressable_actor(Bytes(8, 0)), std::nullopt);
}

// x and z share one value, so a record can still be told by it after the list has been put in
// order.
door::DoorEdit talk(std::int16_t x, std::uint16_t actor) {
  door::DoorEdit e;
  e.record.kind = trigger::TriggerKind::Talk;
  e.record.x = x;
  e.record.z = x;
  e.record.actor = actor;
  e.chunk = 12;
  return e;
}

TEST(LifeScripts, AnInteriorsActorsTakenOutAgain) {
  const Bytes retail = testing::build_npc_pack(testing::people_spec(12, 5)).bytes;
  // Five records in chunk 12. Slot 5 (number 5) a lock of interior 7, slot 6 (number 6) a scene of tag 8.
  text::PackEdits layers;
  layers.added_actors = {{.note = 7, .source = 2, .chunk = 12, .hidden = true},
                         {.note = 8, .source = 2, .chunk = 12, .hidden = true}};
  layers.doors = door::expected_door_records(retail, {talk(10, 5), talk(20, 6)}).value();
  auto built = text::rebuild_pack_text_section(retail, retail, layers);
  ASSERT_TRUE(built.has_value()) << built.error().code << ": " << built.error().message;

  auto none = remove_inside_actors(retail, built->bytes, 9);
  ASSERT_TRUE(none.has_value()) << none.error().message;
  EXPECT_FALSE(none->has_value());

  auto removed = remove_inside_actors(retail, built->bytes, 7);
  ASSERT_TRUE(removed.has_value()) << removed.error().message;
  ASSERT_TRUE(removed->has_value());
  // Reading the result back as edits shows what is left: the actor of tag 8 moved from slot 6 to
  // 5, so its record must name 5 in place of 6.
  auto back = text::diff_pack_edits(retail, **removed);
  ASSERT_TRUE(back.has_value()) << back.error().message;
  ASSERT_EQ(back->added_actors.size(), 1u);
  EXPECT_EQ(back->added_actors[0].note, 8u);
  ASSERT_EQ(back->doors.size(), 1u);
  EXPECT_EQ(back->doors[0].record.x, 20);
  EXPECT_EQ(back->doors[0].record.actor, 5u) << "the scene's talk record follows its number down";

  // The last interior out: the disc's pack again.
  auto last = remove_inside_actors(retail, **removed, 8);
  ASSERT_TRUE(last.has_value() && last->has_value());
  // The reference is a rebuild with no edits, so a leftover actor or record would show as a
  // difference in the bytes.
  EXPECT_EQ(**last, text::rebuild_pack_text_section(retail, retail, {}).value().bytes);
  EXPECT_EQ(remove_inside_actors(Bytes(8, 0), retail, 7).error().code, "NPC_BAD_HEADER");
}

// Five people in chunk 12 (slots 2-4 run an empty program); trigger table 2
// right after table 1 with room for six added records.
Bytes interior_retail() {
  testing::PackSpec spec = testing::people_spec(12, 5);
  spec.table2 = {{12, {{0, std::vector<testing::PackTriggerWords>(12, testing::short_words(-1, -2, 8, 0))}}}};
  return testing::build_npc_pack(spec).bytes;
}

// Two calls with the same label give equal characters, which is what lets two residents share one
// entry.
character::AddedCharacter inside_character(std::string label) {
  testing::TmdSpec tmd;
  tmd.objects.push_back({4, 2, {}, 0});
  return {std::move(label), testing::tmd_file(tmd), {{1, 2}}, Bytes(24, 0x44), 0x0100};
}

EditResult<AddedInside> add_inside(ByteSpan retail, ByteSpan project, const std::vector<InsideActor>& actors) {
  return add_inside_actors(retail, project, 7, actors, {}, engine::default_engine_profile());
}

TEST(LifeScripts, AnInteriorsActorsAddedInOneRebuild) {
  const Bytes retail = interior_retail();
  const std::string lock_script = locked_door_script_source(0x4A, kKeyItem, 7, {-96, 0, 40, 1024});
  character::AddedCharacter other_pim = inside_character("Pim");
  // A difference in flags is enough to make it another character, since entries are matched whole
  // and not by label.
  other_pim.flags = 0x0200;  // the same name, another look
  // Smoke stands between the residents so that slots and numbers part, and the lock comes after it
  // so that its talk record shows the difference. The last resident proves that a lock doesn't
  // upset the actors behind it.
  const std::vector<InsideActor> actors = {
      InsideResident{.name = "Mira", .line = "Hello", .walk = {0x2003, 0x0000}, .chunk = 12, .x = 10, .z = 20,
                     .dir = 1024, .character = inside_character("Pim"), .source = 3},
      InsideSmoke{.chunk = 12, .x = 30, .h = -5, .z = 40},
      InsideResident{.line = "Bye", .chunk = 12, .x = -10, .character = inside_character("Pim"), .source = 2},
      InsideLock{.script = lock_script, .chunk = 12, .x = 64, .h = -8, .z = 96},
      InsideResident{.line = "Me too", .chunk = 12, .x = -20, .character = other_pim, .source = 2},
  };
  auto made = add_inside(retail, retail, actors);
  ASSERT_TRUE(made.has_value()) << made.error().code << ": " << made.error().message;
  // Slots follow the order given, and smoke takes one like the others.
  EXPECT_EQ(made->slots, (std::vector<std::uint32_t>{5, 6, 7, 8, 9}));

  // The programs read back as they were written: a rebuild from the layers gives the same bytes.
  EXPECT_TRUE(text::pack_edits_reproduce(retail, made->pack));
  auto layers = text::diff_pack_edits(retail, made->pack);
  ASSERT_TRUE(layers.has_value()) << layers.error().code << ": " << layers.error().message;
  ASSERT_EQ(layers->characters.size(), 2u) << "two residents of one character share it; another of its name doesn't";
  const auto& added = layers->added_actors;
  ASSERT_EQ(added.size(), 5u);
  EXPECT_EQ(added[4].character, 1u);
  for (const auto& a : added) EXPECT_EQ(a.note, 7u);
  EXPECT_EQ(added[0].character, 0u);
  EXPECT_EQ(added[0].walk, (std::vector<std::uint16_t>{0x2003, 0x0000}));
  EXPECT_TRUE(added[0].program.has_value());
  EXPECT_TRUE(added[1].spot && added[1].smoke);
  EXPECT_EQ(added[2].character, 0u);
  EXPECT_TRUE(added[3].hidden);
  // InsideLock names no source; this one was picked by scene::director_source.
  EXPECT_EQ(added[3].source, 2u);
  EXPECT_TRUE(added[3].program.has_value());
  // The lock's talk record names number 7: residents 5 and 6, smoke takes none.
  auto scenes = scene::list_project_scenes(retail, made->pack);
  ASSERT_TRUE(scenes.has_value()) << scenes.error().code << ": " << scenes.error().message;
  // Slot 8 goes with number 7: five retail people and two residents are counted, and the smoke is
  // passed over.
  EXPECT_EQ(*scenes, (std::vector<scene::ProjectScene>{{8, 7, 12, 64, 96, 0}}));

  // Taken out again, the characters stay: without them the disc's pack.
  auto removed = remove_inside_actors(retail, made->pack, 7);
  ASSERT_TRUE(removed.has_value() && removed->has_value());
  auto left = text::diff_pack_edits(retail, **removed);
  ASSERT_TRUE(left.has_value());
  EXPECT_TRUE(left->added_actors.empty());
  EXPECT_TRUE(left->doors.empty());
  // Just this list is cleared, so equal bytes below mean that removal left nothing else behind.
  left->characters.clear();
  auto without = text::rebuild_pack_text_section(retail, **removed, *left);
  ASSERT_TRUE(without.has_value()) << without.error().code << ": " << without.error().message;
  EXPECT_EQ(without->bytes, text::rebuild_pack_text_section(retail, retail, {}).value().bytes);
}

TEST(LifeScripts, AddingAnInteriorsActorsRefuses) {
  const Bytes retail = interior_retail();
  testing::PackSpec silent = testing::people_spec(12, 2);
  // The third actor is an examine spot and the two people before it don't serve either, so
  // director_source finds none.
  silent.actors.push_back({.home = 12, .d = 0x0400, .program = 0, .ladder = 0});
  const Bytes no_director = testing::build_npc_pack(silent).bytes;
  struct Case {
    const char* what;
    Bytes retail;
    InsideActor actor;
    std::string code;
    std::string message_start;
  };
  // The cases fail at different stages: for want of a source before parsing, in the parser, in the
  // check on the rebuilt pack, and in a called function whose error is passed on unchanged. The
  // warp parses, so its message names slot 5 and not "A locked door".
  const Case cases[] = {
      {"no actor to direct a lock", no_director, InsideLock{.script = "knight_away\n", .chunk = 12},
       "LOCK_NO_SOURCE", "This pack has no actor a locked door's director can copy."},
      {"a lock that doesn't parse", retail, InsideLock{.script = "say (", .chunk = 12}, "LIFE_SCRIPT",
       "A locked door's program doesn't parse: "},
      {"a warp to no area", retail, InsideLock{.script = "warp 0 9000 0 0 0\n", .chunk = 12}, "LIFE_SCRIPT",
       "Actor 5's program: "},
      {"a resident outside the chunk", retail, InsideResident{.line = "Hi", .chunk = 12, .x = 2048, .source = 2},
       "ACTOR_OUTSIDE", "(2048, 0) is outside the chunk"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The same pack serves as retail and project, which makes a project without edits.
    auto r = add_inside(c.retail, c.retail, {c.actor});
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().code, c.code);
    EXPECT_TRUE(r.error().message.starts_with(c.message_start)) << r.error().message;
  }
  // No actors are needed, as both packs are read before the list is looked at; the sentence tells
  // which of them was bad.
  EXPECT_EQ(add_inside(Bytes(8, 0), retail, {}).error(), (EditError{"NPC_BAD_HEADER", "The retail pack has no header."}));
  EXPECT_EQ(add_inside(retail, Bytes(8, 0), {}).error(),
            (EditError{"NPC_BAD_HEADER", "The project's pack has no header."}));
}

}  // namespace
}  // namespace tw::core::edit::life
