/*
 * Checks that a start card can be turned into instructions and read back, first on bare node lists
 * and then on a whole pack. The node tests feed hand-built programs to parse_start_ops,
 * build_start_ops and count_extra_ops and compare nodes directly. The last test makes a real start
 * scene through starter_pack, then writes a card over it, reads it, empties it and reads again,
 * handing the pack from one step to the next while the slot stays the same.
 */
#include "tw-core/edit/start/start_program.hpp"

#include <gtest/gtest.h>

#include <string>

#include "tw-core/edit/scene/project_scenes.hpp"
#include "tw-core/edit/scene/scene_fixture_test.hpp"

namespace tw::core::edit::start {
namespace {

// Wraps each value as a plain number argument, so an instruction can be written in a table as
// opcode plus braces. An empty list gives an instruction without arguments, as END needs.
script::Node num_op(std::uint8_t code, std::initializer_list<std::int64_t> values) {
  script::node::Op o;
  o.op = code;
  for (const std::int64_t v : values) o.args.push_back(script::Arg{script::arg::Num{v}});
  return script::Node{std::move(o)};
}

// A node of another kind than Op, with just its opcode set; the tests need no condition or body in
// it.
script::Node if_node() {
  script::node::If i;
  i.op = 0x40;
  return script::Node{std::move(i)};
}

// Most cases put one instruction just outside what a card may hold and check where reading stops.
TEST(StartProgram, ParsesTheCardAndStopsAtTheRest) {
  const script::Node warp = num_op(kOpWarp, {5, 1330, 10, 20, 0});
  struct Case {
    std::string name;
    std::vector<script::Node> nodes;
    StartCardContent card;
    std::size_t rest;  // nodes left after the card
  };
  // The nodes that belong together are taken as a pair or not at all. A reset of -999999 with no
  // valid amount after it stays in the rest, so that case leaves 2 nodes, not 1. The GIVE behind
  // it isn't read into the card either, because nothing after the first foreign node counts.
  const std::vector<Case> cases = {
      {"empty program", {}, {}, 0},
      {"the plain start", {num_op(kOpClear, {0xFF}), num_op(kOpClear, {0xFC}), warp}, {}, 1},
      {"a full card",
       {num_op(kOpClear, {0xFF}), num_op(kOpClear, {0xFC}), num_op(kOpClear, {0xFE}), num_op(kOpSet, {0xF9}),
        num_op(kOpAddRubies, {-999999}), num_op(kOpAddRubies, {5000}), num_op(kOpGive, {3}),
        num_op(kOpGive, {1005}), num_op(kOpSet, {0x120}), warp},
       {true, 5000, {3, 1005}, {0x120}},
       1},
      {"SET 0xF9 without CLEAR 0xFE ends the card", {num_op(kOpSet, {0xF9}), num_op(kOpGive, {3})}, {}, 2},
      {"SET 0xFD ends the card", {num_op(kOpGive, {3}), num_op(kOpSet, {0xFD})}, {false, {}, {3}, {}}, 1},
      {"SET 0 ends the card", {num_op(kOpSet, {0})}, {}, 1},
      {"SET 0xFFFF ends the card", {num_op(kOpSet, {0xFFFF})}, {}, 1},
      {"CLEAR of another flag ends the card", {num_op(kOpClear, {0x30})}, {}, 1},
      {"a lone ADD_RUBIES ends the card", {num_op(kOpAddRubies, {-999999}), num_op(kOpGive, {3})}, {}, 2},
      {"rubies past the cap end the card",
       {num_op(kOpAddRubies, {-999999}), num_op(kOpAddRubies, {1000000})}, {}, 2},
      {"ADD_RUBIES of another amount ends the card", {num_op(kOpAddRubies, {50})}, {}, 1},
      {"GIVE past 16 bits ends the card", {num_op(kOpGive, {0x10000})}, {}, 1},
      {"two arguments end the card", {num_op(kOpGive, {3, 4})}, {}, 1},
      {"an if block ends the card", {num_op(kOpGive, {3}), if_node()}, {false, {}, {3}, {}}, 1},
  };
  for (const Case& c : cases) {
    const StartOps got = parse_start_ops(c.nodes);
    EXPECT_EQ(got.card, c.card) << c.name;
    EXPECT_EQ(got.rest.size(), c.rest) << c.name;
    // The size is compared again because EXPECT_EQ doesn't stop the test, and front() needs a node
    // to be there. The rest must start at index size minus rest: the full card has 10 nodes and 1
    // left, so its rest starts at node 9, the warp.
    if (got.rest.size() == c.rest && c.rest > 0) {
      EXPECT_EQ(got.rest.front(), c.nodes[c.nodes.size() - c.rest]) << c.name;
    }
  }
}

TEST(StartProgram, BuildsInTheFixedOrderAndReadsBack) {
  const std::vector<script::Node> rest = {num_op(kOpWarp, {5, 1330, 10, 20, 0}), num_op(kOpEnd, {})};
  // The flags are out of numeric order on purpose of the check below: 0x120 must still come before
  // 0x31, since the card's own order is kept.
  const StartCardContent card{true, 250, {3, 501, 1005}, {0x120, 0x31}};
  const std::vector<script::Node> nodes = build_start_ops(card, rest);
  const std::vector<script::Node> want = {
      num_op(kOpClear, {0xFF}), num_op(kOpClear, {0xFC}), num_op(kOpClear, {0xFE}), num_op(kOpSet, {0xF9}),
      num_op(kOpAddRubies, {-999999}), num_op(kOpAddRubies, {250}), num_op(kOpGive, {3}), num_op(kOpGive, {501}),
      num_op(kOpGive, {1005}), num_op(kOpSet, {0x120}), num_op(kOpSet, {0x31}), rest[0], rest[1]};
  EXPECT_EQ(nodes, want);
  // Equality of the rest as well as the card shows that reading stops exactly where the card's
  // instructions end.
  const StartOps back = parse_start_ops(nodes);
  EXPECT_EQ(back.card, card);
  EXPECT_EQ(back.rest, rest);

  // An emptied card still clears 0xFF and 0xFC first.
  const std::vector<script::Node> emptied = build_start_ops({}, rest);
  // Two CLEARs plus the two nodes of the rest make 4, so no Baby switch and no ADD_RUBIES pair is
  // written for an empty card. The assertion also guards the indexing below.
  ASSERT_EQ(emptied.size(), 4u);
  EXPECT_EQ(emptied[0], num_op(kOpClear, {0xFF}));
  EXPECT_EQ(emptied[1], num_op(kOpClear, {0xFC}));
}

TEST(StartProgram, ExtraOpsLeaveOutPlainEndAndWarp) {
  const std::vector<script::Node> rest = {num_op(kOpWarp, {5, 1330, 10, 20, 0}), num_op(kOpEnd, {}),
                                          num_op(kOpSet, {0xF9}), if_node(), num_op(kOpGive, {3})};
  // The SET, the if block and the GIVE count, the WARP and the END don't. SET and GIVE are card
  // opcodes, but standing in the rest they are the scene's own work.
  EXPECT_EQ(count_extra_ops(rest), 3u);
  EXPECT_EQ(count_extra_ops({}), 0u);
}

// A pack whose start scene stands at (64, 80) of chunk 12.
struct StarterPack {
  // Both packs are kept because reading and writing a card take the retail pack beside the
  // project's.
  Bytes retail;
  Bytes project;
  std::uint32_t slot = 0;
};

StarterPack starter_pack() {
  StarterPack p;
  p.retail = scene::test::scene_retail();
  // The retail pack is passed as the project too, so the scene is placed into an unedited game.
  auto placed = scene::ensure_scene_at(p.retail, p.retail, 12, 64, -100, 80, 5, {}, engine::default_engine_profile());
  // A function that returns a value can't use ASSERT_TRUE, so a failure leaves the project empty
  // and the caller's ASSERT_FALSE on it stops the test.
  EXPECT_TRUE(placed) << placed.error().message;
  if (placed) {
    p.project = std::move(placed->pack);
    p.slot = placed->slot;
  }
  return p;
}

TEST(StartProgram, ACardWrittenIntoTheStarterSceneReadsBack) {
  const StarterPack p = starter_pack();
  ASSERT_FALSE(p.project.empty());
  auto plain = read_start_card(p.retail, p.project, p.slot);
  ASSERT_TRUE(plain) << plain.error().message;
  EXPECT_EQ(plain->card, StartCardContent{});
  EXPECT_EQ(plain->extra_ops, 0u);  // the warp to the spot

  const engine::EngineProfile& profile = engine::default_engine_profile();
  // 999999 is the largest amount a card takes: the parse case above and the refusal below both use
  // 1000000, one more.
  const StartCardContent card{true, 999999, {3, 514, 1000}, {0x40}};
  auto written = write_start_card(p.retail, p.project, p.slot, card, 256, {}, profile);
  ASSERT_TRUE(written) << written.error().message;
  auto back = read_start_card(p.retail, *written, p.slot);
  ASSERT_TRUE(back) << back.error().message;
  EXPECT_EQ(back->card, card);
  EXPECT_EQ(back->extra_ops, 0u);

  // Emptied again: the card's program comes back to the plain start.
  auto emptied = write_start_card(p.retail, *written, p.slot, {}, 256, {}, profile);
  ASSERT_TRUE(emptied) << emptied.error().message;
  auto empty_back = read_start_card(p.retail, *emptied, p.slot);
  ASSERT_TRUE(empty_back) << empty_back.error().message;
  EXPECT_EQ(empty_back->card, StartCardContent{});

  // The checks come first and write nothing.
  auto refused = write_start_card(p.retail, p.project, p.slot, {false, 1000000, {}, {}}, 256, {}, profile);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, "START_RUBIES");
}

}  // namespace
}  // namespace tw::core::edit::start
