#include "tw-core/edit/life/life_scripts.hpp"

#include <gtest/gtest.h>

#include "tw-core/edit/door/table2.hpp"
#include "tw-core/edit/text/pack_edits.hpp"
#include "tw-core/testing/pack_builder.hpp"

namespace tw::core::edit::life {
namespace {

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
  auto broken = parse_life_script("say (", "  ");
  ASSERT_FALSE(broken.has_value());
  EXPECT_EQ(broken.error().code, "LIFE_SCRIPT");
  EXPECT_TRUE(broken.error().message.starts_with("  's program doesn't parse: ")) << broken.error().message;
}

TEST(LifeScripts, TheActorAResidentIsDressedAs) {
  testing::PackSpec spec;
  spec.programs = {Bytes{0x00}};
  const auto actor = [](std::uint32_t d, std::optional<std::size_t> program, std::uint32_t placement = 0) {
    return testing::PackActor{.d = d, .program = program, .ladder = {}, .placement = placement};
  };
  spec.actors = {actor(0, 0), actor(0, 0),
                 actor(0x0400, 0),              // an examine spot
                 actor(0x0100, 0),              // look kind 1
                 actor(0x0001, std::nullopt),   // no program
                 actor(0, 0, 0xFFFF0000),       // a hidden stand-in
                 actor(0x0001, 0)};
  EXPECT_EQ(find_dressable_actor(testing::build_npc_pack(spec).bytes), 6u);
  spec.actors.pop_back();
  EXPECT_EQ(find_dressable_actor(testing::build_npc_pack(spec).bytes), std::nullopt);
  EXPECT_EQ(find_dressable_actor(Bytes(8, 0)), std::nullopt);
}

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
  EXPECT_EQ(**last, text::rebuild_pack_text_section(retail, retail, {}).value().bytes);
  EXPECT_EQ(remove_inside_actors(Bytes(8, 0), retail, 7).error().code, "NPC_BAD_HEADER");
}

}  // namespace
}  // namespace tw::core::edit::life
