/*
 * Builds small packs in memory and checks how placements are changed: rewriting the place words of
 * one ladder branch, reading a ladder into rungs, and replacing a whole ladder with an edited
 * block. Changes are read back by comparing a project pack with the retail pack. The tests share
 * spec_of(), whose slot order they depend on: 0 and 1 are the party, 2 a person, 3 a chest, 4 a
 * spot and 5 smoke. Ladder offsets count from the start of the D section, so a test that pokes the
 * file adds the header's d first.
 */
#include "tw-core/edit/placement/placement_edits.hpp"

#include <gtest/gtest.h>

#include "tw-core/json/record.hpp"
#include "tw-core/npc/pack_header.hpp"
#include "tw-core/testing/pack_builder.hpp"

namespace tw::core::edit::placement {
namespace {

using testing::PackSpec;
using Words = std::vector<std::uint16_t>;

// Three people on ladder 0 (a place branch under flag 5, then absent), a
// chest, a spot and smoke on ladder 1 (absent).
PackSpec spec_of() {
  PackSpec spec;
  spec.models = {Bytes(64, 0x11)};
  spec.table2_place = testing::Table2Place::None;
  // A word of 0xA000 plus a condition opens a branch. 0xA005 tests flag 5 and its body is x 100, h
  // 0, z 200, dir 7; 0xA000 has no condition, and the body 0x7FFF means absent.
  spec.ladders = {{0xA005, 100, 0, 200, 7, 0xA000, 0x7FFF}, {0xA000, 0x7FFF}};
  spec.programs = {Bytes{0x00}};
  for (int i = 0; i < 3; ++i) spec.actors.push_back({.home = 12, .model = 0, .pose_set = 0, .d = 0x0201, .program = 0, .ladder = 0});
  for (std::uint32_t look : {0x0301u, 0x0400u, 0x0500u}) {
    spec.actors.push_back({.home = 12, .d = look, .program = 0, .ladder = 1});
  }
  return spec;
}

TEST(PlacementEdits, WritesMoveAndPutBackPlaceBranches) {
  const auto built = testing::build_npc_pack(spec_of());
  const Bytes& retail = built.bytes;
  const std::uint32_t at = built.ladder_at[0];
  // The first branch is five words (condition, x, h, z, dir), so the absent one starts 10 bytes
  // later.
  const std::uint32_t absent = at + 10;

  // One write moves all three people, since they share ladder 0. That is why the list below has
  // three moves with the same offset, each pairing the new place with the one read from retail.
  auto moved = stage_placement_edit(retail, retail, {{at, Place{2047, -3, -2048, 4095}}});
  ASSERT_TRUE(moved.has_value()) << moved.error().message;
  auto moves = list_placement_moves(retail, *moved);
  ASSERT_TRUE(moves.has_value()) << moves.error().message;
  ASSERT_EQ(moves->size(), 3u);
  EXPECT_EQ((*moves)[2], (PlacementMove{2, at, {2047, -3, -2048, 4095}, {100, 0, 200, 7}}));
  EXPECT_EQ(json::to_text((*moves)[0]),
            fmt::format(R"({{"slot":0,"at":{},"place":{{"x":2047,"h":-3,"z":-2048,"dir":4095}},)"
                        R"("retail":{{"x":100,"h":0,"z":200,"dir":7}}}})",
                        at));

  // An empty place puts the retail words back. The project passed in is the moved pack, so the
  // result equals retail byte for byte only if the values come from the retail argument.
  auto back = stage_placement_edit(retail, *moved, {{at, std::nullopt}});
  ASSERT_TRUE(back.has_value()) << back.error().message;
  EXPECT_EQ(*back, retail);
  EXPECT_TRUE(list_placement_moves(retail, *back)->empty());

  struct Case {
    PlaceWrite write;
    const char* code;
    std::string message;
  };
  // The first two x values are ones the game takes for markers instead of coordinates. Facing
  // stops at 4095, so 4096 is the first value refused. The last two cases aim at a branch without
  // a position and at an offset where no branch starts.
  const Case cases[] = {
      {{at, Place{10000, 0, 0, 0}}, "PLACE_RESERVED_X", "x = 10000 reads as a branch marker in game; move one unit over."},
      {{at, Place{0x7FFF, 0, 0, 0}}, "PLACE_RESERVED_X", "x = 32767 reads as a branch marker in game; move one unit over."},
      {{at, Place{0, 0, 0, 4096}}, "PLACE_DIR", "Facing 4096 is out of range (0–4095)."},
      {{absent, Place{0, 0, 0, 0}}, "PLACE_NOT_A_BRANCH",
       fmt::format("D+0x{:04X} is not a branch that places the actor (absent and arrival-only branches have no "
                   "position).",
                   absent)},
      {{0xFFF0, std::nullopt}, "PLACE_NOT_A_BRANCH",
       "D+0xFFF0 is not a branch that places the actor (absent and arrival-only branches have no position)."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    // A valid write comes first, so a bad write later in the list must still refuse the whole
    // edit.
    auto r = stage_placement_edit(retail, retail, {{at, Place{5, 5, 5, 5}}, c.write});
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().code, c.code);
    EXPECT_EQ(r.error().message, c.message);
  }

  PackSpec longer = spec_of();
  longer.pose_sets = {{{1, 2, 3, 4}}};  // D moved by a longer P section
  const Bytes other = testing::build_npc_pack(longer).bytes;
  // The test means nothing unless D really moved: branch offsets are compared between the two
  // packs, and a different d is what marks the layout as changed.
  ASSERT_NE(npc::parse_npc_pack_header(other)->d, npc::parse_npc_pack_header(retail)->d);
  // Reading and writing must both refuse the pack, the writer even when it has no writes to make.
  const std::vector<EditError> errors = {list_placement_moves(retail, other).error(),
                                         stage_placement_edit(retail, other, {}).error()};
  for (const EditError& r : errors) {
    EXPECT_EQ(r.code, "PLACE_LAYOUT_CHANGED");
    EXPECT_EQ(r.message, "This pack was replaced as a whole file; placement edits need the retail layout.");
  }
  auto headless = list_placement_moves(Bytes(5, 0), retail);
  ASSERT_FALSE(headless.has_value());
  EXPECT_EQ(headless.error().code, "NPC_BAD_HEADER");
}

TEST(PlacementEdits, LadderRungsAsTheGameReadsThem) {
  struct Case {
    Words ladder;
    std::uint8_t look;
    std::vector<LadderRung> want;
  };
  // Where a body ends depends on its words and on the look. For look 2, 0x7FFF is the whole body;
  // for look 3 it is followed by a place and a walk. A walk runs up to and including 0x0000,
  // 0x4000 or a Bnnn word, so the words after that, such as 9 or 0x1234, must stay out of the
  // rung. After the marker 10000 six more words are taken, leaving 7 and 8.
  const Case cases[] = {
      {{0xA005, 100, 0, 200, 7, 0xA000, 0x7FFF, 1, 2}, 2, {{5, {100, 0, 200, 7}}, {0, {0x7FFF}}}},
      {{0xA000, 0x7FFF, 1, 2, 3, 4, 0x2003, 0x0000, 0x1234}, 3, {{0, {0x7FFF, 1, 2, 3, 4, 0x2003, 0}}}},
      {{0xA000, 1, 2, 3, 4, 0x2001, 0xB005, 9}, 2, {{0, {1, 2, 3, 4, 0x2001, 0xB005}}}},
      {{0xA000, 1, 2, 3, 4, 0x2001, 0x4000, 9}, 2, {{0, {1, 2, 3, 4, 0x2001, 0x4000}}}},
      {{0xA000, 10000, 1, 2, 3, 4, 5, 6, 7, 8}, 2, {{0, {10000, 1, 2, 3, 4, 5, 6}}}},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    PackSpec spec = spec_of();
    spec.ladders[1] = cases[i].ladder;
    const auto built = testing::build_npc_pack(spec);
    const auto h = npc::parse_npc_pack_header(built.bytes);
    ASSERT_TRUE(h);
    EXPECT_EQ(read_ladder_rungs(npc::npc_pack_d_section(*h, built.bytes), built.ladder_at[1], cases[i].look),
              cases[i].want);
  }
}

TEST(PlacementEdits, LadderEditChecks) {
  const Bytes retail = testing::build_npc_pack(spec_of()).bytes;
  const std::vector<LadderRung> fine = {{5, {1, 2, 3, 4, 0}}, {0, {0x7FFF}}};
  struct Case {
    std::uint32_t slot;
    std::vector<LadderRung> rungs;
    const char* code;
    const char* message;
  };
  // An empty code means the edit passes, and a null message means only the code is compared. The
  // 17 rungs are one over the limit.
  const Case cases[] = {
      {2, fine, "", ""},
      {3, fine, "", ""},  // a chest has a ladder
      {6, fine, "ACTOR_UNKNOWN", "The pack has no actor 6."},
      {1, fine, "LADDER_PARTY", "The Knight and the Baby are placed by the game, not by a ladder."},
      {4, fine, "LADDER_OBJECT", "An examine spot has one position in every story state; it has no ladder to edit."},
      {5, fine, "LADDER_OBJECT", "An examine spot has one position in every story state; it has no ladder to edit."},
      {2, {}, "LADDER_RUNGS", "A ladder has 1 to 16 branches."},
      {2, std::vector<LadderRung>(17, {0, {0x7FFF}}), "LADDER_RUNGS", "A ladder has 1 to 16 branches."},
      {2, {{0, {0x7FFF}}, {0, {0x7FFF}}}, "LADDER_EARLY_ALWAYS", nullptr},
      {2, {{5, {0x7FFF}}}, "LADDER_NO_FALLBACK", nullptr},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    auto r = check_ladder_edit(retail, cases[i].slot, cases[i].rungs);
    if (std::string_view(cases[i].code).empty()) {
      EXPECT_TRUE(r.has_value()) << r.error().message;
      continue;
    }
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().code, cases[i].code);
    if (cases[i].message) {
      EXPECT_EQ(r.error().message, cases[i].message);
    }
  }
}

TEST(PlacementEdits, EditedLaddersReadBackFromTheirBlocks) {
  const PackSpec spec = spec_of();
  const Bytes retail = testing::build_npc_pack(spec).bytes;
  const auto rh = npc::parse_npc_pack_header(retail);
  ASSERT_TRUE(rh);
  // A cond-0 rung takes a word with top nibble A as a body word.
  const std::vector<LadderRung> rungs = {{12, {1, 2, 3, 4, 0}}, {700, {0x7FFF}}, {0, {9, 8, 7, 6, 0xA123}}};
  PackSpec edited = spec;
  // Two blocks with the same rungs go into the tail, one labelled for slot 2 and one for slot 9.
  edited.d_tail = encode_edited_ladder(2, rungs);
  const Bytes wrong_slot = encode_edited_ladder(9, rungs);
  edited.d_tail.insert(edited.d_tail.end(), wrong_slot.begin(), wrong_slot.end());
  Bytes project = testing::build_npc_pack(edited).bytes;
  const std::uint32_t at = rh->d_span;  // the block stands right past the retail D span
  // D opens with 4 bytes, then 16-byte actor records with the placement offset at byte 8. The
  // offset stored is at + 8 because it must point at the rungs, past the block's 8-byte header.
  testing::poke_u32(project, rh->d + 4 + 16 * 2 + 8, at + 8);
  // Actor 3 gets the block labelled 9. Both blocks have the same size, so adding wrong_slot.size()
  // steps over the first one. The label doesn't match the record, so the diff must list slot 2
  // alone.
  testing::poke_u32(project, rh->d + 4 + 16 * 3 + 8, at + 8 + static_cast<std::uint32_t>(wrong_slot.size()));
  auto diff = diff_ladder_edits(retail, project);
  ASSERT_TRUE(diff.has_value()) << diff.error().message;
  EXPECT_EQ(*diff, (std::map<std::uint32_t, std::vector<LadderRung>>{{2, rungs}}));
  EXPECT_TRUE(diff_ladder_edits(retail, retail)->empty());
  EXPECT_EQ(diff_ladder_edits(Bytes(2, 0), retail).error().message, "The retail pack has no header.");
}

}  // namespace
}  // namespace tw::core::edit::placement
