#include "tw-core/edit/text/kit_actors.hpp"

#include <gtest/gtest.h>

#include "tw-core/edit/placement/placement_edits.hpp"
#include "tw-core/edit/placement/removals.hpp"
#include "tw-core/edit/text/pack_edits.hpp"
#include "tw-core/json/record.hpp"
#include "tw-core/testing/pack_builder.hpp"

namespace tw::core::edit::text {
namespace {

using KitWord = std::uint16_t;

// Chunk 12: slot 2 stands at (100, 200) on piece 0, slot 3 at (-500, -500)
// on piece 1 with the examine spot of slot 4 on the same branch; slot 5 lives
// in chunk 13.
Bytes kit_pack() {
  testing::PackSpec spec;
  spec.models = {Bytes(64, 0x11)};
  spec.table2_place = testing::Table2Place::AfterTable1;
  spec.table1 = {{12, {{0, {testing::short_words(1, 2, 8, 4)}}}}};
  spec.table2 = {{12, {{0, std::vector<testing::PackTriggerWords>(8, testing::short_words(-1, -2, 8, 0))}}}};
  spec.ladders = {{0xA000, 100, 0, 200, 0, 0}, {0xA000, static_cast<KitWord>(-500), 4, static_cast<KitWord>(-500), 1024, 0}};
  spec.programs = {Bytes{0x00}};
  for (int i = 0; i < 2; ++i) spec.actors.push_back({.home = 12, .model = 0, .d = 0x0201, .program = 0, .ladder = 0});
  spec.actors.push_back({.home = 12, .model = 0, .d = 0x0201, .program = 0, .ladder = 0});
  spec.actors.push_back({.home = 12, .model = 0, .d = 0x0201, .program = 0, .ladder = 1});
  spec.actors.push_back({.home = 12, .d = 0x0400, .program = 0, .ladder = 1});
  spec.actors.push_back({.home = 13, .model = 0, .d = 0x0201, .program = 0, .ladder = 0});
  return testing::build_npc_pack(spec).bytes;
}

ChunkPiece kit_box(std::int16_t x0, std::int16_t z0, std::int16_t x1, std::int16_t z1) {
  ChunkPiece p;
  p.min = {x0, 0, z0};
  p.max = {x1, 0, z1};
  return p;
}

const std::vector<ChunkPiece> kKitPieces{kit_box(64, 160, 160, 256), kit_box(-560, -560, -440, -440)};

struct KitApply {
  std::vector<ResolvedMove> moves;
  std::vector<std::int16_t> lifts;
  KitActors run(ByteSpan base, ByteSpan project, const std::vector<CarriedPlace>& carried = {},
                const std::vector<ActorChoice>& taken = {}) const {
    auto r = rewrite_pack_actors(7, base, project, KitMoves{12, kKitPieces, moves, lifts}, carried, taken);
    EXPECT_TRUE(r.has_value()) << r.error().code << ": " << r.error().message;
    return r.value_or(KitActors{});
  }
};

std::vector<MovedActor> kit_moves_of(ByteSpan base, ByteSpan pack) {
  auto m = placement::list_placement_moves(base, pack);
  EXPECT_TRUE(m.has_value()) << m.error().message;
  return m.value_or(std::vector<MovedActor>{});
}

TEST(KitActors, SpotsOfTheChunkFromSlotTwoOn) {
  const Bytes pack = kit_pack();
  const auto spots = pack_actor_spots(pack, 12);
  ASSERT_EQ(spots.size(), 2u);
  EXPECT_EQ(spots[0].slot, 2u);
  EXPECT_EQ(spots[0].place, (Place{100, 0, 200, 0}));
  // The spot of slot 4 shares slot 3's branch: slot 3 keeps it.
  EXPECT_EQ(spots[1].slot, 3u);
  EXPECT_EQ(spots[1].kind, 2);
  EXPECT_TRUE(pack_actor_spots(Bytes(16, 0), 12).empty());
  EXPECT_EQ(pair_pack_actors(7, pack, pack, 12, {}, {}).size(), 3u);
}

TEST(KitActors, ThePairingGivesEachPlacementRecordWithItsOffsetAndPointBeforeTheCarry) {
  const Bytes pack = kit_pack();
  const auto spots = pack_actor_spots(pack, 12);
  ASSERT_EQ(spots.size(), 2u);
  auto paired = pair_pack_actors(7, pack, pack, 12, {}, {});
  ASSERT_EQ(paired.size(), 3u);
  struct Want {
    std::int32_t slot;
    std::int16_t x, z, h;
    std::uint32_t at;
  };
  // Slots 3 and 4 share one branch: each lists the same record.
  const std::vector<Want> want = {{2, 100, 200, 0, spots[0].at}, {3, -500, -500, 4, spots[1].at}, {4, -500, -500, 4, spots[1].at}};
  for (std::size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(want[i].slot);
    EXPECT_EQ(paired[i].slot, want[i].slot);
    ASSERT_EQ(paired[i].spots.size(), 1u);
    EXPECT_EQ(paired[i].spots[0].x, want[i].x);
    EXPECT_EQ(paired[i].spots[0].z, want[i].z);
    EXPECT_EQ(paired[i].spots[0].h, want[i].h);
    EXPECT_EQ(paired[i].spots[0].at, want[i].at);
  }
  // A record the kit carried is listed where it stood before the carry.
  const CarriedPlace carried{7, spots[0].at, Place{50, 0, 60, 0}, Place{100, 0, 200, 0}};
  paired = pair_pack_actors(7, pack, pack, 12, {carried}, {});
  ASSERT_EQ(paired.size(), 3u);
  EXPECT_EQ(paired[0].spots[0].x, 50);
  EXPECT_EQ(paired[0].spots[0].z, 60);
  EXPECT_EQ(paired[0].spots[0].at, spots[0].at);
}

TEST(KitActors, MovedPiecesCarryTheirActorsAndASecondApplyChangesNothing) {
  const Bytes base = kit_pack();
  const std::uint32_t at = pack_actor_spots(base, 12)[0].at;
  struct Case {
    const char* what;
    ResolvedMove move;
    std::int16_t lift;
    Place to;
  };
  // Piece 0's box snaps to x 64..160, z 160..256 (w 96, d 96); (100, 200) is (36, 40) into it.
  const Case cases[] = {
      {"a shift", {0, 2, -1, 0}, -10, {164, -10, 168, 0}},
      {"a quarter turn", {0, 0, 0, 1}, 0, {64 + 96 - 40, 0, 160 + 36, 3072}},
      {"a half turn", {0, 0, 0, 2}, 3, {64 + 96 - 36, 3, 160 + 96 - 40, 2048}},
      {"three quarters", {0, 1, 0, 3}, 0, {64 + 32 + 40, 0, 160 + 96 - 36, 1024}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const KitApply apply{{c.move}, {c.lift}};
    const KitActors first = apply.run(base, base);
    ASSERT_TRUE(first.pack.has_value());
    EXPECT_EQ(first.carried, (std::vector<CarriedPlace>{{7, at, {100, 0, 200, 0}, c.to}}));
    EXPECT_TRUE(first.taken.empty());
    const auto moved = kit_moves_of(base, *first.pack);
    ASSERT_FALSE(moved.empty());
    EXPECT_EQ(moved[0].place, c.to);
    // The same scene again: nothing to write.
    const KitActors again = apply.run(base, *first.pack, first.carried, first.taken);
    EXPECT_FALSE(again.pack.has_value());
    EXPECT_EQ(again.carried, first.carried);
    // The move taken out of the scene: the branch goes back where it stood.
    const KitActors undone = KitApply{}.run(base, *first.pack, first.carried, first.taken);
    ASSERT_TRUE(undone.pack.has_value());
    EXPECT_EQ(*undone.pack, base);
    EXPECT_TRUE(undone.carried.empty());
  }
  // A copy leaves its actors where they are.
  const KitApply copy{{ResolvedMove{0, 2, 0, 0, false, true}}, {}};
  EXPECT_FALSE(copy.run(base, base).pack.has_value());
}

TEST(KitActors, DeletedGroundTakesActorsOutUntilItComesBack) {
  const Bytes base = kit_pack();
  const KitApply remove{{{1, 0, 0, 0, true}}, {}};
  const KitActors out = remove.run(base, base);
  ASSERT_TRUE(out.pack.has_value());
  EXPECT_EQ(out.taken, (std::vector<ActorChoice>{{7, 3, false}, {7, 4, false}}));
  EXPECT_EQ(placement::diff_removed_actors(base, *out.pack).value(), (std::set<std::uint32_t>{3, 4}));
  // Applied again: they stay out, nothing changes.
  const KitActors again = remove.run(base, *out.pack, out.carried, out.taken);
  EXPECT_FALSE(again.pack.has_value());
  EXPECT_EQ(again.taken, out.taken);
  // The piece back: so are they, and the pack is the base's again.
  const KitActors back = KitApply{}.run(base, *out.pack, out.carried, out.taken);
  ASSERT_TRUE(back.pack.has_value());
  EXPECT_EQ(*back.pack, base);
  EXPECT_TRUE(back.taken.empty());

  // Slot 3 put back by hand: the kit lets it go while its ground stays deleted.
  auto by_hand = stage_actor_removals(base, *out.pack, {}, [](std::uint32_t s) { return s != 3; });
  ASSERT_TRUE(by_hand.has_value()) << by_hand.error().message;
  const KitActors let_go = remove.run(base, by_hand->bytes, out.carried, out.taken);
  EXPECT_FALSE(let_go.pack.has_value());
  EXPECT_EQ(let_go.taken, (std::vector<ActorChoice>{{7, 3, true}, {7, 4, false}}));
  // Nor does the kit take out an actor the user took out, or one whose ladder the project edited.
  auto taken_by_user = stage_actor_removals(base, base, {3}, [](std::uint32_t) { return true; });
  ASSERT_TRUE(taken_by_user.has_value());
  const KitActors user = remove.run(base, taken_by_user->bytes);
  EXPECT_EQ(user.taken, (std::vector<ActorChoice>{{7, 4, false}}));
  EXPECT_EQ(json::to_text(user.taken[0]), R"({"pack":7,"slot":4,"letGo":false})");
}

}  // namespace
}  // namespace tw::core::edit::text
