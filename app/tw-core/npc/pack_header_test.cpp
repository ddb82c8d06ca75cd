#include "tw-core/npc/pack_header.hpp"

#include <gtest/gtest.h>

#include "tw-core/testing/containers.hpp"
#include "tw-core/testing/pack_builder.hpp"

namespace tw::core::npc {
namespace {

using testing::build_npc_pack;
using testing::PackSpec;
using testing::poke_u16;
using testing::poke_u32;

Bytes raw_pack(std::size_t size, std::uint32_t p, std::uint32_t d) {
  Bytes b(size, 0);
  poke_u32(b, 0, p);
  poke_u32(b, 4, d);
  return b;
}

TEST(NpcPackHeader, ShortAndMisorderedFilesHaveNoHeader) {
  EXPECT_FALSE(parse_npc_pack_header(Bytes(15, 0)));
  // P = 8, D = 12, n = 0: 6 bytes are needed after D, 4 remain.
  EXPECT_FALSE(parse_npc_pack_header(raw_pack(16, 8, 12)));
  Bytes ok = raw_pack(24, 8, 12);
  poke_u16(ok, 16, 0x1234);
  auto h = parse_npc_pack_header(ok);
  ASSERT_TRUE(h);
  EXPECT_TRUE(h->offsets.empty());
  EXPECT_EQ(h->pass1, 0x1234);
  EXPECT_EQ(h->size, 24u);
  EXPECT_EQ(h->d_span, 12u);  // no block above D: to the end of the file
  EXPECT_FALSE(parse_npc_pack_header(raw_pack(64, 20, 20)));  // P = D
  EXPECT_FALSE(parse_npc_pack_header(raw_pack(64, 30, 20)));  // P > D
  EXPECT_FALSE(parse_npc_pack_header(raw_pack(64, 8, 61)));   // D + 4 past the end
  EXPECT_FALSE(parse_npc_pack_header(raw_pack(64, 0xFFFFFFFE, 0xFFFFFFFF)));
}

TEST(NpcPackHeader, ActorCountLimitIs2048) {
  for (std::uint32_t n : {2048u, 2049u}) {
    Bytes b = raw_pack(16 + 4 + 16 * std::size_t{n} + 2, 8, 16);
    poke_u32(b, 16, n);
    poke_u32(b, 20 + 16 * 5, 0xAABBCCDD);  // slot 5's script
    auto h = parse_npc_pack_header(b);
    if (n == 2048) {
      ASSERT_TRUE(h);
      ASSERT_EQ(h->actors.size(), 2048u);
      EXPECT_EQ(h->actors[5].slot, 5u);
      EXPECT_EQ(h->actors[5].script, 0xAABBCCDDu);
    } else {
      EXPECT_FALSE(h);
    }
  }
  // Records that do not fit, even by one byte of pass1.
  Bytes b = raw_pack(16 + 4 + 16 * 3 + 1, 8, 16);
  poke_u32(b, 16, 3);
  EXPECT_FALSE(parse_npc_pack_header(b));
}

TEST(NpcPackHeader, CountsPromisingMoreOffsetsThanFitGiveAShorterTable) {
  Bytes b = raw_pack(64, 20, 32);
  poke_u16(b, 20, 5);  // 5 models
  poke_u16(b, 22, 5);  // 5 pose sets: only 3 entries fit before P = 20
  auto h = parse_npc_pack_header(b);
  ASSERT_TRUE(h);
  EXPECT_EQ(h->offsets.size(), 3u);
  EXPECT_TRUE(parse_npc_pack_header(raw_pack(64, 11, 32))->offsets.empty());  // P below 12
}

// len 200, P 40, D 80; offsets 20, 30 (models), 50, 100, 200 (pose blocks).
Bytes end_rule_pack() {
  Bytes b = raw_pack(200, 40, 80);
  const std::uint32_t offsets[] = {20, 30, 50, 100, 200};
  for (std::size_t i = 0; i < 5; ++i) poke_u32(b, 8 + 4 * i, offsets[i]);
  poke_u16(b, 40, 2);
  poke_u16(b, 42, 3);
  return b;
}

TEST(NpcPackHeader, BlockEndRule) {
  const Bytes b = end_rule_pack();
  auto h = parse_npc_pack_header(b);
  ASSERT_TRUE(h);
  EXPECT_EQ(h->d_span, 20u);  // 100 - 80
  struct Case {
    std::uint64_t entry;
    std::optional<std::pair<std::size_t, std::size_t>> range;  // start, length
  };
  const Case cases[] = {
      {0, std::pair{20, 10}},   // to the next block
      {1, std::pair{30, 10}},   // the last model block before P ends at P
      {2, std::pair{50, 30}},   // the last pose block before D ends at D
      {3, std::pair{100, 100}}, // after D: to the end of the file
      {4, std::pair{200, 0}},   // at the file length: an empty block
      {5, std::nullopt},        // no such entry
  };
  for (const Case& c : cases) {
    auto r = npc_pack_entry_bytes(*h, b, c.entry);
    ASSERT_EQ(r.has_value(), c.range.has_value()) << c.entry;
    if (r) {
      EXPECT_EQ(r->data() - b.data(), static_cast<std::ptrdiff_t>(c.range->first)) << c.entry;
      EXPECT_EQ(r->size(), c.range->second) << c.entry;
    }
  }
  EXPECT_EQ(npc_pack_first_table_entry(*h, b, 1)->data() - b.data(), 30);
  EXPECT_FALSE(npc_pack_first_table_entry(*h, b, 2));
  EXPECT_EQ(npc_pack_second_table_entry(*h, b, 0)->data() - b.data(), 50);
  EXPECT_EQ(npc_pack_second_table_entry(*h, b, 2)->size(), 0u);
  EXPECT_FALSE(npc_pack_second_table_entry(*h, b, 3));
  EXPECT_EQ(npc_pack_d_section(*h, b).size(), 120u);

  // A block offset beyond the file has no bytes; nor has one at the length
  // while a larger offset exists.
  Bytes beyond = b;
  poke_u32(beyond, 8 + 4 * 3, 250);
  h = parse_npc_pack_header(beyond);
  EXPECT_FALSE(npc_pack_entry_bytes(*h, beyond, 3));
  EXPECT_FALSE(npc_pack_entry_bytes(*h, beyond, 4));
  EXPECT_EQ(npc_pack_entry_bytes(*h, beyond, 2)->size(), 30u);
}

TEST(NpcPackHeader, Pass1OfHalfTheRangeOrMoreMeansNoSecondTable) {
  NpcPackHeader h;
  h.pass1 = 0;
  EXPECT_FALSE(h.table2_offset());
  h.pass1 = 0x7FFF;
  EXPECT_EQ(h.table2_offset(), 0x7FFF);
  h.pass1 = 0x8000;
  EXPECT_FALSE(h.table2_offset());
}

PackSpec posed_spec() {
  PackSpec spec;
  spec.models = {testing::tmd_file({})};
  spec.pose_blocks = {Bytes(8, 1), Bytes(8, 2)};
  spec.pose_sets = {{{3, 4, 5}, {6}}, {{7, 8}}};
  spec.actors.resize(2);
  return spec;
}

TEST(PoseSets, AnimationsAndFirstPose) {
  const auto built = build_npc_pack(posed_spec());
  const Bytes& b = built.bytes;
  auto h = parse_npc_pack_header(b);
  ASSERT_TRUE(h);
  ASSERT_EQ(h->offsets.size(), 3u);
  using Anims = std::vector<std::vector<std::uint16_t>>;
  EXPECT_EQ(pose_set_animations(*h, b, 0), (Anims{{3, 4, 5}, {6}}));
  EXPECT_EQ(pose_set_animations(*h, b, 1), (Anims{{7, 8}}));  // the last list runs to the zero word
  EXPECT_TRUE(pose_set_animations(*h, b, 2).empty());
  EXPECT_EQ(pose_set_first_pose(*h, b, 0), 3);
  EXPECT_EQ(pose_set_first_pose(*h, b, 1), 7);
  EXPECT_FALSE(pose_set_first_pose(*h, b, 9));
  EXPECT_EQ(npc_pack_second_table_entry(*h, b, 1)->front(), 2);
}

TEST(PoseSets, BadHeadsHaveNoAnimations) {
  const auto built = build_npc_pack(posed_spec());
  auto h = parse_npc_pack_header(built.bytes);
  ASSERT_TRUE(h);
  const std::size_t set1 = built.p + 8;  // the head of set 1
  for (std::uint32_t head : {0u, 13u, 4u + 4u * 5u /* the zero word */, 4u + 4u * 40u}) {
    Bytes b = built.bytes;
    poke_u32(b, set1, head);
    if (head == 0) {
      // A zero head ends the table before set 1.
      EXPECT_TRUE(pose_set_animations(*h, b, 1).empty());
      continue;
    }
    EXPECT_TRUE(pose_set_animations(*h, b, 1).empty()) << head;
  }
}

TEST(PoseSets, ARecordReachingPastTheEndYieldsWhatIsInside) {
  PackSpec spec = posed_spec();
  spec.models.clear();
  spec.pose_blocks.clear();
  spec.pad_to_sector = false;
  spec.actors.clear();
  auto built = build_npc_pack(spec);
  auto h = parse_npc_pack_header(built.bytes);
  ASSERT_TRUE(h);
  // Point set 1's animation at the last 4 bytes of the file, with a count of 200.
  Bytes b = built.bytes;
  const std::uint32_t rec = static_cast<std::uint32_t>(b.size() - 4 - built.p);
  poke_u32(b, built.p + 4 + 4 * 4, rec);  // chain word 4: set 1's only animation
  b[b.size() - 4] = 200;
  b[b.size() - 3] = 0x11;
  b[b.size() - 2] = 0x22;
  b[b.size() - 1] = 0x33;
  h = parse_npc_pack_header(b);
  ASSERT_TRUE(h);
  auto anims = pose_set_animations(*h, b, 1);
  ASSERT_EQ(anims.size(), 1u);
  EXPECT_EQ(anims[0], (std::vector<std::uint16_t>{0x2211}));
}

}  // namespace
}  // namespace tw::core::npc
