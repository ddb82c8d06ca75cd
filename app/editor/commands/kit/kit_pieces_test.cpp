/*
 * Runs the kit's read functions and a piece delete against a small disc that the fixture builds:
 * chunk 20 with two boxes, chunk 400 with a walk layer, and event pack 7 with actors and triggers
 * on and off those boxes. The piece tests list chunk 20 without a project first, then stage a
 * scene through stage_chunk_kit and list it again, which shows that a listing comes from the kept
 * base and not from the rebuilt chunk. Expected cells, slots and points follow from the
 * coordinates in the builders below, so moving a box or a ladder means changing the assertions
 * too.
 */
#include "editor/commands/kit/kit_pieces.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "editor/commands/common/area_edits_testing.hpp"
#include "editor/commands/kit/kit_run.hpp"
#include "tw-core/container/pack_tables.hpp"
#include "tw-core/json/record.hpp"
#include "tw-core/testing/pack_builder.hpp"
#include "tw-core/kit/runner.hpp"
#include "tw-core/testing/kit_chunks.hpp"

namespace tw::editor::commands {
namespace {

namespace kit = core::kit;
namespace cedit = core::edit;
using core::Bytes;

// Chunk 20: two 40 × 40 boxes on level ground, box 0 at x and z −760…−720,
// box 1 at x −696…−656, z −760…−720.
Bytes boxes_chunk() { return cedit::encode_chunk(core::testing::kit_source_chunk(2, 1)).value(); }

// Event pack 7, which serves chunk 20: slot 2, a door actor, stands on box
// 0, slot 3 far from both boxes, slot 4, a character, on box 0 too.
Bytes chunk_20_pack() {
  namespace t = core::testing;
  t::PackSpec spec;
  spec.models = {Bytes(64, 0x11)};
  spec.programs = {Bytes{0x00}};
  // A ladder's coordinates are 16-bit words, so a negative one goes in as its two's complement:
  // −740 is stored as 65536 − 740 = 64796. Ladder 0 is the middle of box 0, ladder 1 lies far
  // outside both boxes, and ladder 2 is 10 units off ladder 0 in x and z, still inside box 0.
  spec.ladders = {{0xA000, static_cast<std::uint16_t>(-740), 0, static_cast<std::uint16_t>(-740), 0, 0},
                  {0xA000, 1500, 0, 1500, 0, 0},
                  {0xA000, static_cast<std::uint16_t>(-730), 0, static_cast<std::uint16_t>(-730), 0, 0}};
  // These two fill slots 0 and 1, so the three actors pushed after them get slots 2, 3 and 4, the
  // numbers the assertions name. Both share ladder 0 with slot 2, yet the listing is expected to
  // carry slot 2 alone.
  for (int i = 0; i < 2; ++i) spec.actors.push_back({.home = 20, .model = 0, .d = 0x0201, .program = 0, .ladder = 0});
  spec.actors.push_back({.home = 20, .model = 0, .d = 0x0201, .program = 0, .ladder = 0});
  spec.actors.push_back({.home = 20, .model = 0, .d = 0x0201, .program = 0, .ladder = 1});
  spec.actors.push_back({.home = 20, .model = 0, .d = 0x0101, .program = 0, .ladder = 2});
  // On box 1: a flag set and a talk with slot 3; on no piece: a door.
  spec.table1 = {{20, {{0, {t::short_words(-680, -740, 8, 600), t::short_words(-670, -730, 10, 3),
                            t::door_words(1800, 1800, 0, 0, 0, 0)}}}}};
  return t::build_npc_pack(spec).bytes;
}

// One table entry of two 16-bit words, chunk 20 and then pack 7; the last four of the eight bytes
// stay zero. The listing's `packs` of {7} rests on this entry.
Bytes serving_overlay() {
  Bytes ovr2(core::container::kChunkPackTableOffset + 8, 0);
  core::testing::poke_u16(ovr2, core::container::kChunkPackTableOffset, 20);
  core::testing::poke_u16(ovr2, core::container::kChunkPackTableOffset + 2, 7);
  return ovr2;
}

class KitPiecesTest : public edits::test::AreaEditsTest {
 protected:
  // The hooks go in after the base fixture is up. The delete test needs them, as it calls
  // restage_chunk_scene through project_area_hooks().
  void SetUp() override {
    AreaEditsTest::SetUp();
    install_kit_run_hooks();
  }
  core::testing::DiscBuilder disc_builder() override {
    core::testing::DiscBuilder b = AreaEditsTest::disc_builder();
    b.chunk(20, boxes_chunk()).chunk(400, core::testing::walk_layer_chunk(core::testing::height_layer(-100)));
    b.file("ovr/2", serving_overlay()).file("npc/7", chunk_20_pack());
    return b;
  }
  // A failed listing is recorded as a test failure and comes back as an empty PieceListing, so
  // callers can go on to their own size checks without touching a missing value.
  PieceListing listed(std::uint32_t chunk, std::optional<std::vector<cedit::Cut>> cuts = std::nullopt) {
    auto listing = kit_pieces(app, chunk, cuts);
    EXPECT_TRUE(listing) << listing.error().code << " " << listing.error().message;
    return listing.value_or(PieceListing{});
  }
};

// Being blocked is a successful reply with `available` false and a sentence to show; only an id
// out of range is an error.
TEST_F(KitPiecesTest, BlockedChunksSayWhy) {
  // A new area has its file in the project only.
  open_project();
  {
    // The inner braces end the lock's life as soon as the file is staged, before the listings
    // below run.
    const state::EditLock edit = app.lock_edits();
    ASSERT_TRUE(project::stage_project_files(app, edit, {{"chunk/1400", boxes_chunk()}}, "editor"));
  }
  struct Case {
    std::uint32_t chunk;
    std::string blocked;
  };
  const std::vector<Case> cases = {
      {1400, "A new area has nothing baked in: the construction kit's buildings move in Arrange."},
      {400, "Interiors can't be unbaked yet: their floors don't fill, so a moved or deleted piece would leave a hole."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chunk);
    const PieceListing listing = listed(c.chunk);
    EXPECT_FALSE(listing.available);
    EXPECT_EQ(listing.blocked, c.blocked);
    EXPECT_TRUE(listing.pieces.empty());
    EXPECT_EQ(listing.mesh_budget, 174080u);
  }
  auto out_of_range = kit_pieces(app, 900, std::nullopt);
  ASSERT_FALSE(out_of_range);
  EXPECT_EQ(out_of_range.error().code, "CHUNK_RANGE");
}

// Follows one chunk through three states: no project, a stored scene with three moves, and cuts
// passed in by the caller.
TEST_F(KitPiecesTest, PiecesCarryTheirShapeAndStoredMovesTheirMatch) {
  // No project: the chunk file's pieces, no moves, no stored cuts or moves.
  const PieceListing plain = listed(20);
  ASSERT_TRUE(plain.available);
  ASSERT_EQ(plain.pieces.size(), 2u);
  EXPECT_TRUE(plain.moves.empty());
  EXPECT_GT(plain.mesh, 0u);
  EXPECT_EQ(kit_piece_moves(app, 20).value(), std::vector<cedit::PieceMove>{});
  EXPECT_EQ(kit_piece_cuts(app, 20).value(), std::vector<cedit::Cut>{});

  // Each polygon's pool indices follow its outline: a quad's corners 0, 1, 3, 2.
  const auto model = cedit::parse_chunk(boxes_chunk()).value();
  // The expected split is made from the same bytes with no cuts, so index i here and index i in
  // the listing must name the same piece.
  const auto pieces = kit::cached_chunk_pieces(20, boxes_chunk(), model, {});
  for (std::size_t i = 0; i < plain.pieces.size(); ++i) {
    const KitPiece& piece = plain.pieces[i];
    EXPECT_EQ(piece.index, i);
    EXPECT_EQ(piece.print, pieces->records[i]);
    ASSERT_EQ(piece.polys.size(), piece.polygons);
    // A set drops duplicates, so equal sizes prove that polygons sharing a corner share one pool
    // entry.
    std::set<cedit::Position> distinct(piece.pool.begin(), piece.pool.end());
    EXPECT_EQ(distinct.size(), piece.pool.size());  // each vertex once
    for (std::size_t k = 0; k < piece.polys.size(); ++k) {
      const auto& key = pieces->split.pieces[i].polygons[k];
      const auto& polygon = model.groups[key.group].polygons[key.polygon];
      ASSERT_EQ(piece.polys[k].size(), polygon.corners);
      // A quad's stored corners run in zigzag order, so walking its outline means reading them as
      // 0, 1, 3, 2; reading them in sequence would cross the shape. A triangle has three corners,
      // so the fourth entry of its order is not read.
      const std::array<int, 4> order = polygon.corners == 4 ? std::array{0, 1, 3, 2} : std::array{0, 1, 2, 3};
      for (std::size_t c = 0; c < piece.polys[k].size(); ++c) {
        const auto& v = model.vertices[polygon.indices[order[c]]];
        EXPECT_EQ(piece.pool.at(piece.polys[k][c]), (cedit::Position{v.x, v.y, v.z}));
      }
    }
    EXPECT_FALSE(piece.cells.empty());
    EXPECT_TRUE(std::is_sorted(piece.cells.begin(), piece.cells.end()));
  }
  // Box 0 covers the cells of x and z −760…−720: columns and rows 40 and 41.
  EXPECT_EQ(plain.pieces[0].cells,
            (std::vector<std::uint32_t>{40 * 128 + 40, 40 * 128 + 41, 41 * 128 + 40, 41 * 128 + 41}));

  // Stored moves: a shift, a delete, and one whose piece is gone.
  open_project();
  cedit::PieceMove shift;
  shift.piece = plain.pieces[0].print;
  shift.dc = 4;
  cedit::PieceMove gone;
  gone.piece = plain.pieces[1].print;
  gone.remove = true;
  // `lost` starts as a copy of the delete and then gets a hash and polygon count that no piece
  // has. It therefore keeps `remove` set, which the JSON check below relies on.
  cedit::PieceMove lost = gone;
  lost.piece.hash = "0123456789abcdef";
  lost.piece.polygons = 77;
  kit::SceneOverrides changes;
  changes.pieces = std::vector{shift, gone, lost};
  auto staged = stage_chunk_kit(app, cache, 20, changes);
  ASSERT_TRUE(staged) << staged.error().code << " " << staged.error().message;
  EXPECT_EQ(kit_piece_moves(app, 20).value(), (std::vector{shift, gone, lost}));

  // Listed from the kept base: both pieces where they were.
  const PieceListing after = listed(20);
  ASSERT_EQ(after.pieces.size(), 2u);
  ASSERT_EQ(after.moves.size(), 3u);
  // A move's index is the place of its piece in the listing, and a delete still finds its piece
  // because the base holds it. The unmatched move stays in the list with no index instead of being
  // dropped.
  EXPECT_EQ(after.moves[0].index, std::optional<std::uint32_t>{0});
  EXPECT_EQ(after.moves[1].index, std::optional<std::uint32_t>{1});
  EXPECT_EQ(after.moves[2].index, std::nullopt);
  EXPECT_EQ(after.moves[1].lift, 0);
  EXPECT_EQ(after.moves[2].lift, 0);
  // The move's own keys are written flat beside `index` and `lift`, and a missing index is written
  // as null, not left out.
  const std::string json = core::json::to_text(after.moves[2]);
  EXPECT_NE(json.find("\"delete\":true,\"index\":null,\"lift\":0"), std::string::npos) << json;

  // Cuts given (even none) replace the stored ones in the listing only.
  const std::vector<cedit::Cut> cut = {{{-770, -50, -770}, {-650, 1, -710}}};
  EXPECT_EQ(listed(20, cut).cuts, cut);
  // An empty list is a given value and differs from nullopt, which would ask for the stored cuts.
  EXPECT_TRUE(listed(20, std::vector<cedit::Cut>{}).cuts.empty());
}

TEST_F(KitPiecesTest, DeletingAPieceTakesOutTheActorOnItInTheSameWrite) {
  const PieceListing before = listed(20);
  ASSERT_EQ(before.packs, std::vector<std::uint32_t>{7});
  ASSERT_EQ(before.pieces.size(), 2u);
  // The door actor goes with its piece; the character stays where it is.
  ASSERT_EQ(before.pieces[0].carries.size(), 1u);
  EXPECT_EQ(before.pieces[0].carries[0].what, "door-actor");
  EXPECT_EQ(before.pieces[0].carries[0].slot, std::optional<std::uint32_t>{2});
  EXPECT_EQ(before.pieces[0].carries[0].stays, std::nullopt);
  EXPECT_EQ(before.pieces[0].carries[0].x, -740);
  ASSERT_EQ(before.pieces[0].leaves.size(), 1u);
  EXPECT_EQ(before.pieces[0].leaves[0].what, "actor");
  EXPECT_EQ(before.pieces[0].leaves[0].slot, std::optional<std::uint32_t>{4});
  EXPECT_TRUE(before.pieces[1].carries.empty());
  // The trigger's x of −680 and the scene's of −670 both lie in box 1's −696…−656. The scene names
  // slot 3 although that actor stands at 1500, so a script is placed by its own point and not by
  // its actor's.
  ASSERT_EQ(before.pieces[1].leaves.size(), 2u);
  EXPECT_EQ(before.pieces[1].leaves[0].what, "trigger");
  EXPECT_EQ(before.pieces[1].leaves[0].slot, std::nullopt);
  EXPECT_EQ(before.pieces[1].leaves[0].x, -680);
  EXPECT_EQ(before.pieces[1].leaves[0].h, 0);
  EXPECT_EQ(before.pieces[1].leaves[1].what, "scene");
  EXPECT_EQ(before.pieces[1].leaves[1].slot, std::optional<std::uint32_t>{3});

  open_project();
  cedit::PieceMove gone;
  gone.piece = before.pieces[0].print;
  gone.remove = true;
  kit::SceneOverrides changes;
  changes.pieces = std::vector{gone};
  // The revision is read before the edit so that a rise of exactly one proves a single write;
  // staging the pack separately would raise it by two.
  const std::uint64_t rev = (*app.project().lock())->manifest.rev;
  auto reply = stage_chunk_kit(app, cache, 20, changes);
  ASSERT_TRUE(reply) << reply.error().code << " " << reply.error().message;
  EXPECT_EQ((*app.project().lock())->manifest.rev, rev + 1);  // chunk and pack in one write
  ASSERT_TRUE(reply->pieces);
  EXPECT_EQ(reply->pieces->packs, std::vector<std::uint32_t>{7});
  EXPECT_EQ(reply->pieces->taken, 1u);
  const Bytes taken_out = staged("npc/7");
  EXPECT_NE(taken_out, Bytes{});
  EXPECT_NE(taken_out, chunk_20_pack());
  const auto scene = kit::load_chunk_scene(project_folder(), 20).value();
  ASSERT_TRUE(scene);
  // The scene remembers which actor it took out, by pack and slot, and later runs and the revert
  // depend on that entry to put the actor back.
  ASSERT_EQ(scene->scene.taken.size(), 1u);
  EXPECT_EQ(scene->scene.taken[0].pack, 7u);
  EXPECT_EQ(scene->scene.taken[0].slot, 2u);

  // The same scene again changes nothing more.
  ASSERT_TRUE(stage_chunk_kit(app, cache, 20, {}));
  EXPECT_EQ(staged("npc/7"), taken_out);

  // The taken-out door actor is still listed on its piece, at its base
  // ladder's point: the pairing of the two copies gives its records.
  const PieceListing after = listed(20);
  ASSERT_EQ(after.pieces.size(), 2u);
  ASSERT_EQ(after.pieces[0].carries.size(), 1u);
  EXPECT_EQ(after.pieces[0].carries[0].what, "door-actor");
  EXPECT_EQ(after.pieces[0].carries[0].slot, std::optional<std::uint32_t>{2});
  EXPECT_EQ(after.pieces[0].carries[0].at, before.pieces[0].carries[0].at);
  EXPECT_EQ(after.pieces[0].carries[0].x, -740);
  EXPECT_EQ(after.pieces[0].carries[0].z, -740);
  EXPECT_EQ(after.pieces[0].carries[0].stays, std::nullopt);

  // The revert puts the actor back: the pack as it is without the moves.
  const auto hooks = project::project_area_hooks();
  const state::EditLock edit = app.lock_edits();
  auto files = hooks.restage_chunk_scene(app, edit, *disc, 20);
  ASSERT_TRUE(files) << files.error().message;
  // One file is returned, the pack; the chunk itself is not part of what the hook restages.
  ASSERT_EQ(files->size(), 1u);
  EXPECT_EQ((*files)[0].id, "npc/7");
  EXPECT_NE((*files)[0].bytes, taken_out);
}

TEST_F(KitPiecesTest, TheObjectAtAPointIsTheSmallestPropUnderIt) {
  struct Case {
    std::string what;
    std::int32_t x, z;
    std::optional<ObjectAt> at;
  };
  // Both boxes have five polygons and stand 40 high. The rect gives column and row of the first
  // cell, then of the last: box 1 starts at x −696, two columns after box 0, hence 42 to 43 with
  // the rows unchanged.
  const ObjectAt box0{{40, 40, 41, 41}, {40, 40}, 5, 40};
  const ObjectAt box1{{42, 40, 43, 41}, {42, 40}, 5, 40};
  const std::vector<Case> cases = {
      {"inside box 0", -740, -740, box0},
      {"on box 0's far edge", -720, -720, box0},
      {"inside box 1", -670, -750, box1},
      {"on open ground", 0, 0, std::nullopt},
  };
  // The second case sits on box 0's corner at −720, −720 and must still hit, so footprint edges
  // count as inside.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto found = kit_object_at(app, 20, c.x, c.z);
    ASSERT_TRUE(found) << found.error().message;
    EXPECT_EQ(*found, c.at);
  }
  // No prop is a successful answer that the page receives as null, unlike the range error below.
  EXPECT_EQ(core::json::to_text(std::optional<ObjectAt>{}), "null");
  auto out_of_range = kit_object_at(app, 2600, 0, 0);
  ASSERT_FALSE(out_of_range);
  EXPECT_EQ(out_of_range.error().code, "CHUNK_RANGE");
}

TEST_F(KitPiecesTest, TheSceneListsItsPlacementsWithTheirPrefabs) {
  EXPECT_TRUE(kit_scene(app, 20).value().empty());  // no project
  open_project();
  EXPECT_TRUE(kit_scene(app, 20).value().empty());  // no scene
  cedit::ScenePlacement p;
  p.id = "p1";
  // No prefab of this id is stored. The placement must still be listed, under its id with a
  // missing mark and with a width of 1, so one lost prefab does not fail the whole scene.
  p.prefab = "gone";
  kit::Scene scene;
  scene.placements = {p};
  // The scene is saved straight to the store without a run, since a run would have to load the
  // prefab.
  ASSERT_TRUE(kit::save_chunk_scene(project_folder(), 20, scene, boxes_chunk()));
  const auto views = kit_scene(app, 20).value();
  ASSERT_EQ(views.size(), 1u);
  EXPECT_EQ(views[0].name, "gone (missing)");
  EXPECT_EQ(views[0].w, 1u);
}

}  // namespace
}  // namespace tw::editor::commands
