/*
 * Checks both npc reads against a pack built in memory, whose builder also reports the offsets it
 * used. Those offsets are the expected values, so no number is copied by hand. Each test gets a
 * disc with one good pack and one file without a header, then changes the overlay or takes the
 * disc away to reach the other answers.
 */
#include "editor/commands/npc.hpp"

#include <gtest/gtest.h>

#include "tw-core/json/record.hpp"
#include "tw-core/script/decoder.hpp"
#include "tw-core/testing/opened_disc.hpp"
#include "tw-core/testing/pack_builder.hpp"

namespace tw::editor::commands {
namespace {

using core::Bytes;
using core::CommandError;

// npc/3: the dialogue pack (slots 0 and 2 run program 0, slot 1 program 1);
// npc/5 holds no pack header.
class NpcReads : public ::testing::Test {
 protected:
  void SetUp() override {
    built = core::testing::dialogue_pack();
    disc = core::testing::open_built_disc(
        core::testing::DiscBuilder().file("npc/3", built.bytes).file("npc/5", Bytes(8, 0)).build());
    app.set_disc(disc);
  }
  core::testing::BuiltPack built;
  state::DiscHandle disc;
  state::AppState app;
};

TEST_F(NpcReads, PackFiguresActorsAndPrograms) {
  auto r = npc_pack(app, 3);
  ASSERT_TRUE(r.has_value()) << r.error().message;
  EXPECT_EQ(r->index, 3u);
  EXPECT_EQ(r->size, built.bytes.size());
  EXPECT_EQ(r->d, built.d);
  EXPECT_EQ(r->p, built.p);
  EXPECT_EQ(r->pass1, built.pass1);
  EXPECT_EQ(r->models, built.block_offsets.size());
  ASSERT_EQ(r->actors.size(), 3u);
  EXPECT_EQ(r->actors[1].slot, 1u);
  EXPECT_EQ(r->actors[1].script, built.program_at[1]);
  // Three actors but two programs: slots 0 and 2 share one, which is listed once, under actor 0.
  ASSERT_EQ(r->programs.size(), 2u);
  EXPECT_EQ(r->programs[0].actor, 0u);
  EXPECT_EQ(r->programs[0].entry, built.program_at[0]);
  EXPECT_EQ(r->programs[1].actor, 1u);
  EXPECT_EQ(r->programs[1].error, std::nullopt);
  const std::string json = core::json::to_text(*r);
  EXPECT_TRUE(json.starts_with("{\"index\":3,\"size\":")) << json;
  // The field is d_span in C++ but dSpan in the JSON.
  EXPECT_NE(json.find("\"dSpan\":"), std::string::npos);

  // The decoded program is the one the entry starts, its count as the pack reply gives it.
  auto program = npc_script(app, 3, built.program_at[1]);
  ASSERT_TRUE(program.has_value()) << program.error().message;
  EXPECT_EQ(program->size(), r->programs[1].ops);
  EXPECT_EQ(program->front().at, built.program_at[1]);

  // The staged copy is read before the disc's.
  state::Overlay files;
  // The disc's npc/3 is still good, so a header error can only come from the staged bytes.
  files["npc/3"] = std::make_shared<const Bytes>(Bytes(8, 0));
  app.replace_overlay(std::move(files));
  EXPECT_EQ(npc_pack(app, 3).error(), (CommandError{"NPC_BAD_HEADER", "npc/3 has no pack header"}));
}

TEST_F(NpcReads, Errors) {
  EXPECT_EQ(npc_pack(app, 5).error(), (CommandError{"NPC_BAD_HEADER", "npc/5 has no pack header"}));
  EXPECT_EQ(npc_script(app, 5, 0).error().code, "NPC_BAD_HEADER");
  // No npc/7 was put on the disc; only the failure is checked, not its code.
  EXPECT_FALSE(npc_pack(app, 7).has_value());
  // The header of npc/3 is good, so this gets as far as the decoder, which finds nothing to read
  // at 65,535.
  auto past = npc_script(app, 3, 0xFFFF);
  ASSERT_FALSE(past.has_value());
  EXPECT_EQ(past.error().code, "TIER2_DISASM");
  EXPECT_EQ(past.error().message, "Truncated { at: 65535 }");
  app.set_disc(nullptr);
  EXPECT_EQ(npc_pack(app, 3).error(), (CommandError{"NO_DISC", "No disc is open."}));
  EXPECT_EQ(npc_script(app, 3, 0).error(), (CommandError{"NO_DISC", "No disc is open."}));
}

}  // namespace
}  // namespace tw::editor::commands
