#include "tw-core/npc/p_chain.hpp"

#include <gtest/gtest.h>

#include "tw-core/npc/pack_header.hpp"
#include "tw-core/testing/pack_builder.hpp"

namespace tw::core::npc {
namespace {

// Two retail sets: heads 4+4*2 and 4+4*4, lists of 2 and 1 records, and a
// tail of 3 + 2 + 5 = 10 bytes (not a multiple of 4).
PChain retail_chain() {
  PChain c;
  c.models = 3;
  c.pose_sets = 2;
  const std::uint32_t tail = 8 + 4 * 5;
  c.entries = {12, 20, tail, tail + 3, tail + 5};
  c.tail = {1, 7, 0, 1, 9, 2, 1, 0, 2, 0};
  return c;
}

TEST(PChain, ParseAndEncodeRoundTrip) {
  testing::PackSpec spec;
  spec.models = {Bytes(4, 1)};
  spec.pose_blocks = {Bytes(4, 2), Bytes(4, 3)};
  spec.pose_sets = {{{1, 2}, {3}}, {{4, 5, 6}}};
  const auto built = testing::build_npc_pack(spec);
  auto chain = parse_p_chain(built.bytes, built.p, built.d);
  ASSERT_TRUE(chain) << chain.error().message;
  EXPECT_EQ(chain->models, 1);
  EXPECT_EQ(chain->pose_sets, 2);
  EXPECT_EQ(chain->entries.size(), 5u);
  const Bytes encoded = encode_p_chain(*chain);
  EXPECT_EQ(encoded.size(), 8 + 4 * 5 + chain->tail.size());
  EXPECT_EQ(encoded, Bytes(built.bytes.begin() + built.p, built.bytes.begin() + built.d));
}

TEST(PChain, AChainWithoutItsZeroWordRunsIntoTheDBlock) {
  Bytes b(64, 0);
  for (std::size_t i = 8; i < 32; ++i) b[i] = 0x11;  // no zero word from 12 up to D = 32
  const EditError runs{"P_CHAIN_BAD", "The P-chain runs into the D-block."};
  EXPECT_EQ(parse_p_chain(b, 8, 32).error(), runs);
  EXPECT_EQ(parse_p_chain(b, 8, 10).error(), runs);  // not even the counts
  EXPECT_EQ(parse_p_chain(b, 8, 100).error(), runs); // D past the bytes
  b[28] = b[29] = b[30] = b[31] = 0;                  // the last word before D is 0
  auto c = parse_p_chain(b, 8, 32);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->entries.size(), 4u);
  EXPECT_TRUE(c->tail.empty());
}

TEST(PChain, AddingNoSetsChangesOnlyTheCounts) {
  const PChain c = retail_chain();
  auto added = add_animation_sets(c, {}, 2, 2);
  ASSERT_TRUE(added);
  PChain expect = c;
  expect.models = 5;
  EXPECT_EQ(*added, expect);
  auto removed = remove_animation_sets(*added, 3, 2, 0, 2);
  ASSERT_TRUE(removed);
  EXPECT_EQ(*removed, c);
}

TEST(PChain, AddThenRemoveGivesBackTheSameChain) {
  const PChain c = retail_chain();
  const std::vector<std::vector<std::vector<Animation>>> cases = {
      {{{5, 6}}},
      {{{5, 6}, {7}}, {{8, 9, 10}}},
      {{}, {{1}}},  // a set with no animations
      {{Animation(255, 0x1234)}},
  };
  for (const auto& sets : cases) {
    auto added = add_animation_sets(c, sets, 1, 2);
    ASSERT_TRUE(added);
    EXPECT_EQ(added->pose_sets, 2 + sets.size());
    EXPECT_EQ(added->tail.size() % 4, 0u);
    // The encoding reads back as the same chain.
    const Bytes enc = encode_p_chain(*added);
    auto parsed = parse_p_chain(enc, 0, static_cast<std::uint32_t>(enc.size()));
    ASSERT_TRUE(parsed);
    EXPECT_EQ(*parsed, *added);
    auto removed = remove_animation_sets(*added, c.models, 2, static_cast<std::uint32_t>(sets.size()), c.pose_sets);
    ASSERT_TRUE(removed) << removed.error().message;
    EXPECT_EQ(*removed, c);
  }
}

TEST(PChain, WorkedAddition) {
  const PChain c = retail_chain();
  auto added = add_animation_sets(c, {{{5, 6}}}, 1, 1);
  ASSERT_TRUE(added);
  // n = 5, e = 1, f = 1: the new tail starts at 8 + 4 * 7 = 36.
  // Set 0's head (12 -> chain word 2, at or past `at`) moves by 4; the new head
  // points at chain word 6, the new record's offset; tail offsets move by 8.
  EXPECT_EQ(added->entries, (std::vector<std::uint32_t>{16, 28, 24, 36, 39, 41, 36 + 10}));
  EXPECT_EQ(added->models, 4);
  EXPECT_EQ(added->pose_sets, 2);  // max(2, 1 + 1)
  Bytes tail = c.tail;
  for (std::uint8_t v : {2, 5, 0, 6, 0}) tail.push_back(v);
  tail.push_back(0);  // padding to 16
  EXPECT_EQ(added->tail, tail);
}

TEST(PChain, AnAnimationOf255StepsTakes511Bytes) {
  PChain empty;
  auto added = add_animation_sets(empty, {{Animation(255, 1)}}, 0, 0);
  ASSERT_TRUE(added);
  EXPECT_EQ(added->tail.size(), 512u);  // 1 + 510, padded to a multiple of 4
  EXPECT_EQ(added->tail[0], 255);
  const EditError steps0{"P_CHAIN_BAD", "An animation has 0 steps; it needs 1 to 255."};
  EXPECT_EQ(add_animation_sets(empty, {{Animation{}}}, 0, 0).error(), steps0);
  EXPECT_EQ(add_animation_sets(empty, {{Animation(256, 1)}}, 0, 0).error().code, "P_CHAIN_BAD");
}

TEST(PChain, AChainShorterThanTheRetailSetsIsRefused) {
  const PChain c = retail_chain();
  EXPECT_EQ(add_animation_sets(c, {{{1}}}, 1, 6).error(),
            (EditError{"P_CHAIN_BAD", "The P-chain holds 5 words, fewer than the pack's 6 pose sets."}));
  EXPECT_TRUE(add_animation_sets(c, {{{1}}}, 1, 5));
}

TEST(PChain, AddedSetsThatCannotBeLocatedDontReadBack) {
  const EditError bad{"P_CHAIN_BAD", "The added animation sets don't read back."};
  const PChain c = retail_chain();
  EXPECT_EQ(remove_animation_sets(c, 1, 4, 2, 2).error(), bad);           // at + count past the chain
  EXPECT_EQ(remove_animation_sets(c, 1, 0xFFFFFFFF, 2, 2).error(), bad);  // overflowing
  PChain wild = c;
  wild.entries[2] = 0x1000;  // a head pointing past the chain
  EXPECT_EQ(remove_animation_sets(wild, 1, 2, 1, 2).error(), bad);
  PChain low = c;
  low.entries[1] = 8;  // g = 1, below at + count
  EXPECT_EQ(remove_animation_sets(low, 1, 1, 1, 2).error(), bad);
  PChain into_chain = c;
  into_chain.entries = {12, 12, 8};  // the first record would lie inside the chain
  EXPECT_EQ(remove_animation_sets(into_chain, 1, 1, 1, 1).error(), bad);
  PChain past_tail = c;
  past_tail.entries = {12, 12, 200};  // the first record lies past the tail
  EXPECT_EQ(remove_animation_sets(past_tail, 1, 1, 1, 1).error(), bad);
}

TEST(PChain, Relocation) {
  const ChainInsert ins{5, 1, 2, 3};
  EXPECT_EQ(relocate_chain_value(3, ins), 3u);        // not an offset
  EXPECT_EQ(relocate_chain_value(4, ins), 4u);        // word 0, before the insertion point
  EXPECT_EQ(relocate_chain_value(8, ins), 16u);       // word 1: + 4e
  EXPECT_EQ(relocate_chain_value(24, ins), 44u);      // the end word: + 4(e + f)
  EXPECT_EQ(relocate_chain_value(28, ins), 48u);      // the tail
  const ChainRemove rem{10, 1, 2, 6, 4};
  EXPECT_EQ(relocate_chain_value(12, rem), 12u);      // word 2 < at + d
  EXPECT_EQ(relocate_chain_value(16, rem), 8u);       // word 3: - 4d
  EXPECT_EQ(relocate_chain_value(28, rem), 4u);       // word 6 = g: - 4(d + a)
  EXPECT_EQ(relocate_chain_value(48, rem), 24u);      // the tail
}

}  // namespace
}  // namespace tw::core::npc
