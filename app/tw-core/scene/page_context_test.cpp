#include "tw-core/scene/page_context.hpp"

#include <gtest/gtest.h>

#include <map>

#include "tw-core/scene/scene_fixture_test.hpp"
#include "tw-core/testing/pack_builder.hpp"

namespace tw::core::scene {
namespace {

using testing::short_words;

// Slot 2 talks: says a line, clears 0x040, 0x0BA and 0x040 again. Slot 3
// starts from a talk record cued by 0x0BB and clears 0x0BB and 0x041. Slot 4
// has no program.
Bytes page_context_pack() {
  testing::PackSpec spec;
  spec.texts = {Bytes{'H', 'i'}};
  spec.programs = {Bytes(4, 0), Bytes(13, 0), Bytes(7, 0)};
  const auto actor = [](std::optional<std::size_t> program) {
    testing::PackActor a;
    a.home = 5;
    a.program = program;
    return a;
  };
  spec.actors = {actor(0), actor(0), actor(1), actor(2), actor(std::nullopt)};
  spec.table2 = {{5, {{0x0BB, {short_words(5, 6, 10, 3)}}}}};
  return testing::build_with_programs(spec, [](const testing::BuiltPack& first) {
           const auto lo = static_cast<std::uint8_t>(first.text_at[0]);
           const auto hi = static_cast<std::uint8_t>(first.text_at[0] >> 8);
           return std::vector<Bytes>{Bytes{0x00, 0x00, 0x00, 0x00},
                                     Bytes{0x01, lo, hi, 0x05, 0x40, 0x00, 0x05, 0xBA, 0x00, 0x05, 0x40, 0x00, 0x00},
                                     Bytes{0x05, 0xBB, 0x00, 0x05, 0x41, 0x00, 0x00}};
         })
      .bytes;
}

class PageContext : public ::testing::Test {
 protected:
  CommandResult<std::vector<std::uint16_t>> run(std::uint32_t slot, std::vector<std::uint16_t> start = {},
                                                std::vector<std::uint16_t> excluded = {}) {
    const PageFileRead read = [this](const std::string& id) -> CommandResult<Bytes> {
      ++reads[id];
      if (id == "npc/6") return pack;
      if (id == "chunk/5") return Bytes{};
      return std::unexpected(CommandError{"TABLE_UNKNOWN_ENTRY", "no " + id});
    };
    return load_page_context(read, PageExe{built.exe, built.load_address, nullptr}, 6, slot, start, excluded);
  }

  testing::BuiltDisc built = test::scene_exe(*test::make_tables()).build();
  Bytes pack = page_context_pack();
  std::map<std::string, int> reads;
};

TEST_F(PageContext, TheTriggerFlagThenTheFlagsTheSceneClears) {
  struct Case {
    std::uint32_t slot;
    std::vector<std::uint16_t> start, excluded, want;
  };
  const Case cases[] = {
      {2, {}, {}, {0x040, 0x0BA}},  // each cleared flag once, in the order cleared
      {2, {0x0BA}, {}, {0x040}},    // one set at the start is expected anyway
      {2, {}, {0x040}, {0x0BA}},    // the caller clears it itself
      {3, {}, {}, {0x0BB, 0x041}},  // the cue first; set at the start, so not cleared while unset
      {3, {}, {0x0BB}, {0x041}},    // an excluded cue is neither given nor reported
      {4, {}, {}, {}},              // no program, no scene
      {9, {}, {}, {}},              // no such actor
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.slot);
    auto flags = run(c.slot, c.start, c.excluded);
    ASSERT_TRUE(flags.has_value()) << flags.error().message;
    EXPECT_EQ(*flags, c.want);
  }
  reads.clear();
  ASSERT_TRUE(run(9).has_value());
  EXPECT_EQ(reads, (std::map<std::string, int>{{"npc/6", 1}})) << "no chunk read without a scene";
}

TEST_F(PageContext, FailuresNameTheirCause) {
  pack.assign(16, 0xFF);
  EXPECT_EQ(run(2).error(), (CommandError{"NPC_BAD", "npc/6 did not parse"}));
  pack = page_context_pack();
  built.exe.clear();
  EXPECT_EQ(run(2).error().code, "EXE_TABLES");
  EXPECT_FALSE(run(2).error().message.empty());
  const PageFileRead missing = [](const std::string& id) -> CommandResult<Bytes> {
    return std::unexpected(CommandError{"TABLE_UNKNOWN_ENTRY", "no " + id});
  };
  EXPECT_EQ(load_page_context(missing, PageExe{}, 6, 2, {}, {}).error(),
            (CommandError{"TABLE_UNKNOWN_ENTRY", "no npc/6"}));
}

}  // namespace
}  // namespace tw::core::scene
