/*
 * Runs whole rebuilds on generated chunks and compares the bytes, scene and reports that come
 * back. Most cases sit in tables: each sets up a stored scene and overrides, then expects either
 * an error code or a check of the finished run. Two tests feed a run's scene back in with the same
 * base to show that the scene alone is enough to repeat it. The piece test puts its own function
 * in place of the pack rewriter to see what the run hands over, and the last test calls the ground
 * level rule directly.
 */
#include "tw-core/kit/runner.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tw-core/edit/area/chunk_ops.hpp"
#include "tw-core/kit/plain_prefab_test.hpp"
#include "tw-core/testing/kit_chunks.hpp"

namespace tw::core::kit {
namespace {

// A cols × rows prefab of one untextured quad in its first cell.
Prefab post(std::uint8_t cols, std::uint8_t rows, std::string category = {}) {
  Prefab p = place_test::plain_prefab(cols, rows);
  p.category = std::move(category);
  return p;
}

// A failed encoding is recorded and answered with no bytes, so the caller goes on. The streamed
// message is evaluated only on failure, when there is an error to read.
Bytes chunk_file(const edit::ChunkModel& model) {
  auto bytes = edit::encode_chunk(model);
  EXPECT_TRUE(bytes) << bytes.error().message;
  return bytes ? *bytes : Bytes{};
}

// Base and retail are the same bytes, and no video memory, neighbours, variant or pack rewriter
// are set. The lookup knows two ids: "post", which has no category, and "wall", a house part two
// cells wide; any other id fails.
RunInputs inputs_for(std::uint32_t chunk, const edit::ChunkModel& model) {
  RunInputs in;
  in.chunk = chunk;
  in.base = chunk_file(model);
  in.retail = in.base;
  in.prefab = [](const std::string& id) -> CommandResult<Prefab> {
    if (id == "post") return post(1, 1);
    if (id == "wall") return post(2, 1, "House parts");
    return std::unexpected(CommandError{"PREFAB_MISSING", "There is no prefab " + id + "."});
  };
  return in;
}

// Without a ground the level is left to placement_ground_levels.
ScenePlacement placement(std::string id, std::string prefab, std::uint8_t col, std::uint8_t row,
                         std::optional<std::int16_t> ground = std::nullopt) {
  ScenePlacement p;
  p.id = std::move(id);
  p.prefab = std::move(prefab);
  p.col = col;
  p.row = row;
  p.ground = ground;
  return p;
}

ScenePlacement turned(ScenePlacement p) {
  p.rot = 1;
  return p;
}

TEST(RunScene, TheSameSceneRebuildsTheSameBytes) {
  const edit::ChunkModel source = testing::kit_source_chunk(4, 2);
  SceneOverrides overrides;
  // One placement finds its own level and the other is fixed at -64, so the second run has to
  // repeat both ways.
  overrides.placements = std::vector{placement("a", "post", 10, 10), placement("b", "post", 60, 70, -64)};
  overrides.heights = {{5, -40}};
  auto first = run_scene(inputs_for(7, source), overrides);
  ASSERT_TRUE(first) << first.error().message;
  ASSERT_EQ(first->placed.size(), 2u);

  // The stored scene run again from the same base, with nothing changed.
  RunInputs again = inputs_for(7, source);
  again.scene = first->scene;
  // No overrides are given, so the placements and the height can come only from the stored scene.
  auto second = run_scene(std::move(again), {});
  ASSERT_TRUE(second) << second.error().message;
  EXPECT_EQ(second->bytes, first->bytes);
  EXPECT_EQ(second->scene, first->scene);
  // Without this the test would also pass if both runs changed nothing.
  EXPECT_NE(first->bytes, chunk_file(source));
}

TEST(RunScene, OverridesAndTheirRefusals) {
  // Setup may change the stored scene as well as the overrides. Cases with a code leave check
  // null, which is fine because the loop moves on before calling it.
  struct Case {
    std::string what;
    std::uint32_t chunk;
    std::function<void(Scene&, SceneOverrides&)> setup;
    std::string code;  // empty: the run succeeds
    std::function<void(const ChunkRun&)> check;
  };
  const SculptMap flat{std::vector<std::int16_t>(1089, 0)};
  SculptMap raised = flat;
  // A single point other than 0 is enough to make the map count as sculpted.
  raised.points[40] = 16;
  edit::LandMap painted;
  painted.tiles.resize(1024);
  painted.tiles[3].material = 2;
  edit::LandMap unpainted;
  unpainted.tiles.resize(1024);
  // The zone alone doesn't make a map painted; land_is_clear looks at the tiles only.
  unpainted.zone = 9;
  GroundMap ground;
  // Default tiles still make a ground map: only an empty tile list clears the stored one.
  ground.tiles.resize(1024);
  // Chunk 7 is on the overworld grid, 400 is an interior and 1400 a new area. The wall placed at
  // column 127 would need columns 127 and 128.
  const std::vector<Case> cases = {
      {"an all-zero sculpt map off the grid clears the stored one", 400,
       [&](Scene& s, SceneOverrides& o) {
         // If the flat map failed to clear this one, the rebuild would end with SCULPT_NOT_GRID.
         s.sculpt = raised;
         o.sculpt = flat;
       },
       "", [](const ChunkRun& r) {
         EXPECT_FALSE(r.scene.sculpt);
         EXPECT_FALSE(r.sculpt);
       }},
      {"a raised point off the grid", 400, [&](Scene&, SceneOverrides& o) { o.sculpt = raised; }, "SCULPT_NOT_GRID",
       nullptr},
      {"a stored sculpt map off the grid", 400, [&](Scene& s, SceneOverrides&) { s.sculpt = raised; },
       "SCULPT_NOT_GRID", nullptr},
      {"painted land off the grid", 400, [&](Scene&, SceneOverrides& o) { o.land = painted; }, "LAND_NOT_GRID",
       nullptr},
      {"unpainted land clears the map whatever its zone", 7,
       [&](Scene& s, SceneOverrides& o) {
         s.land = painted;
         o.land = unpainted;
       },
       "", [](const ChunkRun& r) { EXPECT_FALSE(r.scene.land); }},
      {"ground on an overworld chunk", 7, [&](Scene&, SceneOverrides& o) { o.ground = ground; }, "GROUND_NOT_BLANK",
       nullptr},
      {"an empty ground map clears the stored one", 7,
       [&](Scene& s, SceneOverrides& o) {
         // Left in place, this map would end the run with GROUND_NOT_BLANK, since chunk 7 isn't a
         // new area.
         s.ground = ground;
         o.ground = GroundMap{};
       },
       "", [](const ChunkRun& r) { EXPECT_FALSE(r.scene.ground); }},
      {"heights and zones saturate, cells past the grid stay in the scene only", 7,
       [](Scene&, SceneOverrides& o) {
         // Cell 5 comes twice and the later -7 wins. Cell 16384 is the first one past the grid.
         o.heights = {{3, 40000}, {4, -40000}, {5, 1}, {5, -7}, {16384, 12}};
         o.zones = {{3, -5}, {4, 300}};
       },
       "", [](const ChunkRun& r) {
         EXPECT_EQ(static_cast<std::int16_t>(r.heights[3]), 32767);
         EXPECT_EQ(static_cast<std::int16_t>(r.heights[4]), -32768);
         EXPECT_EQ(static_cast<std::int16_t>(r.heights[5]), -7);
         EXPECT_EQ(r.scene.heights.at(16384), 12);
         EXPECT_EQ(r.scene.zones.at(3), -5);
         // The run reports its heights but not its zones, so the zones have to be read back from
         // the encoded bytes.
         auto model = edit::parse_chunk(r.bytes);
         ASSERT_TRUE(model);
         EXPECT_EQ(model->zones[3], 0);
         EXPECT_EQ(model->zones[4], 255);
         EXPECT_EQ(static_cast<std::int16_t>(model->heights[4]), -32768);
       }},
      {"placements replace the stored ones whole", 7,
       [](Scene& s, SceneOverrides& o) {
         // Two stored placements against one given: a merge would leave three.
         s.placements = {placement("old", "post", 1, 1), placement("older", "post", 2, 2)};
         o.placements = std::vector{placement("new", "post", 20, 20)};
       },
       "", [](const ChunkRun& r) {
         ASSERT_EQ(r.scene.placements.size(), 1u);
         EXPECT_EQ(r.scene.placements[0].id, "new");
         EXPECT_EQ(r.placed.size(), 1u);
       }},
      {"a missing prefab ends the run", 7,
       [](Scene&, SceneOverrides& o) { o.placements = std::vector{placement("x", "gone", 3, 3)}; },
       "PREFAB_MISSING", nullptr},
      {"a footprint past the chunk's edge ends the run", 7,
       [](Scene&, SceneOverrides& o) { o.placements = std::vector{placement("x", "wall", 127, 3)}; },
       "PREFAB_OUT_OF_CHUNK", nullptr},
      {"piece moves of an interior", 400,
       [](Scene&, SceneOverrides& o) { o.pieces = std::vector<PieceMove>(1); }, "UNBAKE_INTERIOR", nullptr},
      {"cuts of a new area", 1400, [](Scene&, SceneOverrides& o) { o.cuts = std::vector<Cut>(1); },
       "UNBAKE_NEW_AREA", nullptr},
      {"an empty list of moves for a new area clears them", 1400,
       [](Scene& s, SceneOverrides& o) {
         // A deletion is a move that counts, so a piece step would run if the list weren't
         // cleared.
         s.pieces.emplace_back().remove = true;
         // Gives an empty list, which clears the moves; an override that isn't set would leave
         // them alone.
         o.pieces.emplace();
       },
       "", [](const ChunkRun& r) {
         EXPECT_TRUE(r.scene.pieces.empty());
         EXPECT_FALSE(r.pieces);
       }},
      {"moves that change nothing aren't kept", 7,
       [](Scene&, SceneOverrides& o) {
         PieceMove hold_only;
         hold_only.hold = true;
         PieceMove copy_and_delete;
         copy_and_delete.copy = copy_and_delete.remove = true;
         PieceMove full_turn;
         full_turn.turns = 4;
         // All three are dropped, which leaves the scene without moves, cuts, carried or taken
         // entries, so the piece step is skipped and no report is made.
         o.pieces = std::vector{hold_only, copy_and_delete, full_turn};
       },
       "", [](const ChunkRun& r) {
         EXPECT_TRUE(r.scene.pieces.empty());
         EXPECT_FALSE(r.pieces);
       }},
  };
  const edit::ChunkModel source = testing::kit_source_chunk(2, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunInputs in = inputs_for(c.chunk, source);
    SceneOverrides overrides;
    c.setup(in.scene, overrides);
    auto run = run_scene(std::move(in), overrides);
    if (!c.code.empty()) {
      // A failed ASSERT leaves the whole test, so the cases after it don't run; the trace names
      // the case that failed.
      ASSERT_FALSE(run);
      EXPECT_EQ(run.error().code, c.code) << run.error().message;
      continue;
    }
    ASSERT_TRUE(run) << run.error().code << " " << run.error().message;
    c.check(*run);
  }
}

TEST(RunScene, PieceMovesRebuildTheChunkAndTheirPacks) {
  const edit::ChunkModel source = testing::kit_source_chunk(2, 1);
  const Bytes base = chunk_file(source);
  auto parsed = edit::parse_chunk(base);
  ASSERT_TRUE(parsed);
  const auto shared = cached_chunk_pieces(7, base, *parsed, {});
  // The moves below use the first two records.
  ASSERT_GE(shared->records.size(), 2u);
  // Asked again, the same split is shared; other cuts split again.
  EXPECT_EQ(cached_chunk_pieces(7, base, *parsed, {}), shared);
  // The cuts are part of the cache key, so one cut is enough for a new split. The comparison is of
  // pointers, not of contents.
  EXPECT_NE(cached_chunk_pieces(7, base, *parsed, {Cut{{-800, -60, -800}, {-700, 1, -700}}}), shared);
  auto split = cached_chunk_split(*parsed);
  ASSERT_TRUE(split);
  EXPECT_EQ(cached_chunk_split(*parsed).value(), *split);
  EXPECT_EQ((*split)->pieces.size(), shared->split.pieces.size());
  edit::ChunkModel moved = *parsed;
  // Moving one vertex changes the encoded bytes and with them the key of the default split.
  moved.vertices[0].y -= 8;
  EXPECT_NE(cached_chunk_split(moved).value(), *split);

  PieceMove shift;
  // A move names its piece by fingerprint, not by its place in the list.
  shift.piece = shared->records[0];
  shift.dc = 3;
  PieceMove gone;
  gone.piece = shared->records[1];
  gone.remove = true;
  PieceMove lost;
  // This fingerprint belongs to no piece, so the move is counted as lost and the rewriter never
  // sees it.
  lost.piece.hash = "0000000000000000";
  lost.piece.polygons = 999;
  lost.remove = true;

  RunInputs in = inputs_for(7, source);
  // Put in before the run so that the rewriter can be seen to get the stored list, not an empty
  // one.
  in.scene.taken.push_back({30, 4, false});
  std::vector<edit::ResolvedMove> asked;
  in.packs = [&](const SharedPieces& pieces, const std::vector<edit::ResolvedMove>& moves,
                 const std::vector<std::int16_t>& lifts, const Scene& scene) -> CommandResult<PackRewrite> {
    // The run hashes the same base with no cuts, so it finds the very object cached above. The
    // rewriter gets one lift for each move that applied.
    EXPECT_EQ(&pieces, shared.get());
    EXPECT_EQ(lifts.size(), moves.size());
    EXPECT_EQ(scene.taken.size(), 1u);
    asked = moves;
    PackRewrite out;
    out.packs.emplace_back(30, Bytes{1, 2, 3});
    // Replaces the stored list: the scene ends with two entries, of which the report counts the
    // one not let go.
    out.taken = {{30, 4, false}, {30, 5, true}};
    return out;
  };
  SceneOverrides overrides;
  overrides.pieces = std::vector{shift, gone, lost};
  auto run = run_scene(std::move(in), overrides);
  ASSERT_TRUE(run) << run.error().code << " " << run.error().message;
  // Two of the three moves found their piece, and they arrive in the order given.
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0].dc, 3);
  EXPECT_TRUE(asked[1].remove);
  ASSERT_TRUE(run->pieces);
  EXPECT_EQ(run->pieces->moved, 1u);
  EXPECT_EQ(run->pieces->deleted, 1u);
  EXPECT_EQ(run->pieces->copies, 0u);
  EXPECT_EQ(run->pieces->lost, 1u);
  EXPECT_EQ(run->pieces->taken, 1u);  // the one let go doesn't count
  EXPECT_GT(run->pieces->rebaked.deleted_polygons, 0u);
  EXPECT_EQ(run->packs.size(), 1u);
  EXPECT_EQ(run->scene.pieces.size(), 3u);  // the lost move stays in the recipe
  EXPECT_EQ(run->scene.taken.size(), 2u);
  EXPECT_NE(run->bytes, base);

  // The stored scene rebuilds the same chunk from the same base.
  RunInputs again = inputs_for(7, source);
  again.scene = run->scene;
  // No pack rewriter is set this time, so the packs and the taken list are left alone and only the
  // chunk's bytes are compared.
  auto second = run_scene(std::move(again), {});
  ASSERT_TRUE(second) << second.error().message;
  EXPECT_EQ(second->bytes, run->bytes);
}

// The sentences are written out here and not taken from the header's constants, so a change of
// wording makes the test fail.
TEST(RunScene, RefusalSentences) {
  const edit::ChunkModel source = testing::kit_source_chunk(1, 1);
  SceneOverrides land;
  land.land.emplace().tiles.resize(1024);
  // A level without any material already counts as painted.
  land.land->tiles[0].level = 1;
  auto refused = run_scene(inputs_for(400, source), land);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message,
            "Land is painted on overworld chunks (0–323), whose edges meet their neighbours'. A new area has the "
            "Ground tool.");
  SceneOverrides ground;
  ground.ground.emplace().tiles.resize(1024);
  refused = run_scene(inputs_for(7, source), ground);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "Ground painting builds on a blank new area (⋯ → New blank area).");
}

TEST(PlacementGroundLevels, HousePartsThatTouchShareALevel) {
  const edit::ChunkModel model = testing::kit_source_chunk(1, 1);
  // Here "wall" is 2 by 2, unlike the one in inputs_for. Each expected level comes from a given
  // ground or a touching part, never from the model's floor.
  const std::map<std::string, Prefab> prefabs = {
      {"wall", post(2, 2, "House parts")}, {"beam", post(3, 1, "House parts")}, {"post", post(1, 1)}};
  struct Case {
    std::string what;
    std::vector<ScenePlacement> placements;
    std::vector<std::int16_t> levels;
  };
  // The first wall covers cells 10 to 11 and touches up to 12, so a part at 12 shares its level
  // and one at 13 doesn't. The beam covers columns 10 to 12 in row 10. Turned, the second beam
  // fills rows 7 to 9 of column 13 and meets its corner; unturned it stays in row 7, out of reach.
  const std::vector<Case> cases = {
      {"touching at a corner",
       {placement("a", "wall", 10, 10, -96), placement("b", "wall", 12, 12)},
       {-96, -96}},
      {"one cell apart",
       {placement("a", "wall", 10, 10, -96), placement("b", "wall", 13, 10, -32)},
       {-96, -32}},
      {"a given ground wins over the touching part's",
       {placement("a", "wall", 10, 10, -96), placement("b", "wall", 12, 10, -64)},
       {-96, -64}},
      {"other prefabs find their own level",
       {placement("a", "wall", 10, 10, -96), placement("b", "post", 12, 10, -32)},
       {-96, -32}},
      {"a turned part spans its columns as rows",
       {placement("a", "beam", 10, 10, -96), turned(placement("b", "beam", 13, 7))},
       {-96, -96}},
      {"unturned, the same part is a row too high to touch",
       {placement("a", "beam", 10, 10, -96), placement("b", "beam", 13, 7, -8)},
       {-96, -8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(placement_ground_levels(model, c.placements, prefabs), c.levels);
  }
}

}  // namespace
}  // namespace tw::core::kit
