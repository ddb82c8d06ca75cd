/*
 * Tests the pack reads against a built disc whose npc/3 is a real dialogue pack and whose npc/5 is
 * eight zero bytes. The fixture keeps the builder's own record of the pack, so expected offsets,
 * counts and program entries come from there and not from literals. Two tests go through the app
 * state: disc reads, the staged copy's precedence, and the error codes. The last also feeds
 * hand-patched packs straight to the model listing, which needs no app state. Where a test closes
 * the disc, it does so at its end, since the reads before it need one.
 */
#include "editor/commands/scripts/npc.hpp"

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
  // Installs the disc in the app here, so each test starts with it open and nothing staged.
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
  // Three actors give two programs: slots 0 and 2 share program 0, which is listed once under slot
  // 0, the first to reach it. Slot 1 brings the second row.
  ASSERT_EQ(r->actors.size(), 3u);
  EXPECT_EQ(r->actors[1].slot, 1u);
  EXPECT_EQ(r->actors[1].script, built.program_at[1]);
  ASSERT_EQ(r->programs.size(), 2u);
  EXPECT_EQ(r->programs[0].actor, 0u);
  EXPECT_EQ(r->programs[0].entry, built.program_at[0]);
  EXPECT_EQ(r->programs[1].actor, 1u);
  EXPECT_EQ(r->programs[1].error, std::nullopt);
  const std::string json = core::json::to_text(*r);
  EXPECT_TRUE(json.starts_with("{\"index\":3,\"size\":")) << json;
  EXPECT_NE(json.find("\"dSpan\":"), std::string::npos);

  // The decoded program is the one the entry starts, its count as the pack reply gives it.
  auto program = npc_script(app, 3, built.program_at[1]);
  ASSERT_TRUE(program.has_value()) << program.error().message;
  EXPECT_EQ(program->size(), r->programs[1].ops);
  EXPECT_EQ(program->front().at, built.program_at[1]);

  // The staged copy is read before the disc's.
  state::Overlay files;
  // Eight zero bytes hold no header, so the error below can come only from the staged copy; the
  // disc's npc/3 still reads well.
  files["npc/3"] = std::make_shared<const Bytes>(Bytes(8, 0));
  app.replace_overlay(std::move(files));
  EXPECT_EQ(npc_pack(app, 3).error(), (CommandError{"NPC_BAD_HEADER", "npc/3 has no pack header"}));
}

TEST_F(NpcReads, Errors) {
  EXPECT_EQ(npc_pack(app, 5).error(), (CommandError{"NPC_BAD_HEADER", "npc/5 has no pack header"}));
  EXPECT_EQ(npc_script(app, 5, 0).error().code, "NPC_BAD_HEADER");
  EXPECT_FALSE(npc_pack(app, 7).has_value());
  // The entry lies past the pack's end. The header is good, so the failure comes from the decoder,
  // and its message gives the offset in decimal: 0xFFFF is 65535.
  auto past = npc_script(app, 3, 0xFFFF);
  ASSERT_FALSE(past.has_value());
  EXPECT_EQ(past.error().code, "TIER2_DISASM");
  EXPECT_EQ(past.error().message, "Truncated { at: 65535 }");
  app.set_disc(nullptr);
  EXPECT_EQ(npc_pack(app, 3).error(), (CommandError{"NO_DISC", "No disc is open."}));
  EXPECT_EQ(npc_script(app, 3, 0).error(), (CommandError{"NO_DISC", "No disc is open."}));
}

TEST_F(NpcReads, ModelsOfEveryPack) {
  std::vector<core::container::ChunkPack> pairs;
  auto inputs = npc_models_inputs(app, pairs);
  ASSERT_TRUE(inputs.has_value()) << inputs.error().message;
  std::vector<std::uint16_t> numbers;
  for (const auto& in : *inputs) numbers.push_back(in.pack);
  ASSERT_GT(numbers.size(), 5u);
  // Pack numbers run from 0 without a gap, so a pack's number is also its index in the list; the
  // at(3) below relies on that.
  for (std::size_t i = 0; i < numbers.size(); ++i) EXPECT_EQ(numbers[i], i);
  EXPECT_EQ(inputs->at(3).bytes.value(), built.bytes);

  // Actor 2 made homeless: the model takes the first chunk of the game the
  // pack serves. Actor 2 made to wear model 0: its program names the speaker.
  const std::size_t slot2 = built.d + 4 + 16 * 2;
  Bytes homeless = built.bytes;
  // An actor record is 16 bytes, and the first starts 4 bytes after d, so slot 2 starts at d + 36.
  // Bytes 4 and 5 hold the home chunk, and 0xFFFF there means none. Byte 6, patched below, picks
  // the model.
  homeless[slot2 + 4] = homeless[slot2 + 5] = 0xFF;
  Bytes worn = built.bytes;
  worn[slot2 + 6] = 0;
  // Chunk 600 stands first but is passed over as no chunk of the game, so the homeless model gets
  // 7. Pack 4 has no pair here and needs none, because its actor keeps home chunk 5.
  const std::vector<core::container::ChunkPack> served = {{600, 3}, {7, 3}, {8, 3}};
  std::vector<PackModelsInput> packs;
  packs.push_back({3, std::nullopt, homeless});
  packs.push_back({4, std::nullopt, worn});
  packs.push_back({5, "npc/2", Bytes(8, 0)});
  packs.push_back({6, std::nullopt, std::unexpected(CommandError{"FILE_READ", "npc/6 could not be read"})});
  const auto listed = pack_models_for_packs(packs, served);
  ASSERT_EQ(listed.size(), 4u);
  ASSERT_EQ(listed[0].models.size(), 1u);
  EXPECT_TRUE(listed[0].models[0].actors.empty());
  EXPECT_EQ(listed[0].models[0].chunk, 7u) << "the first chunk of the game served by the pack";
  EXPECT_EQ(listed[0].models[0].speaker, std::nullopt);
  ASSERT_EQ(listed[1].models.size(), 1u);
  EXPECT_EQ(listed[1].models[0].actors, (std::vector<std::uint32_t>{2}));
  EXPECT_EQ(listed[1].models[0].chunk, 5u);
  EXPECT_EQ(listed[1].models[0].speaker, "Hello there");
  // A pack without a header reports the bare error code, while a failed read reports its message.
  // Both keep their row, with an empty model list.
  EXPECT_EQ(listed[2], (PackModels{5, "npc/2", {}, "NPC_BAD_HEADER"}));
  EXPECT_EQ(listed[3], (PackModels{6, std::nullopt, {}, "npc/6 could not be read"}));
  EXPECT_EQ(core::json::to_text(listed[2]), R"({"pack":5,"aliasOf":"npc/2","models":[],"error":"NPC_BAD_HEADER"})");

  app.set_disc(nullptr);
  EXPECT_EQ(npc_models_inputs(app, pairs).error(), (CommandError{"NO_DISC", "No disc is open."}));
}

}  // namespace
}  // namespace tw::editor::commands
