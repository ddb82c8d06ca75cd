/*
 * Folds the caller's overrides into a stored scene and replays that scene over a freshly parsed
 * chunk model. run_scene carries one model through the steps in a fixed order: ground, piece
 * moves, land, sculpt, prefabs, then single heights and zones, so a later step works on what the
 * earlier ones left. A step that fails returns its error at once and no partial run comes out.
 * Splitting a mesh into pieces goes through two process-wide caches, each behind its own mutex,
 * which hand out shared read-only results.
 */
#include "tw-core/kit/runner.hpp"

#include <algorithm>
#include <limits>
#include <mutex>

#include "tw-core/digest/digest.hpp"
#include "tw-core/edit/area/fingerprint.hpp"
#include "tw-core/edit/area/unbake.hpp"

#include "tw-core/edit/area/chunk_ops.hpp"
#include "tw-core/edit/area/pieces_split.hpp"
#include "tw-core/error/edit_error.hpp"
#include "tw-core/fs/file_table.hpp"

namespace tw::core::kit {

namespace {

// Height and zone overrides reach the model for cells 0 to 16383 only; run_scene also stops at the
// end of the model's own array.
constexpr std::size_t kGridCells = 16384;

CommandError run_error(std::string code, std::string message) { return CommandError{std::move(code), std::move(message)}; }

// A grid chunk's sculpt or land map: an unpainted one clears the scene's,
// any other replaces it, and only the overworld's grid chunks take one.
template <class Map>
CommandResult<void> take_map(std::optional<Map>& stored, const Map& given, bool clear, bool grid, const char* code,
                             const char* refusal) {
  // A clear map passes off the grid as well, so a stored map that such a chunk can't take can
  // still be removed.
  if (!grid && !clear) return std::unexpected(run_error(code, refusal));
  if (clear) {
    stored.reset();
  } else {
    stored = given;
  }
  return {};
}

// Both ends are inclusive: a single cell has c0 equal to c1.
struct RunRect {
  std::uint8_t c0, r0, c1, r1;
};

// Saturates so that the narrowing can't wrap: first 250 with span 10 gives 259, kept as 255
// instead of 3. The span must be at least 1.
std::uint8_t run_last_cell(std::uint8_t first, std::uint32_t span) {
  return static_cast<std::uint8_t>(std::min<std::uint32_t>(255, first + span - 1));
}

// The prefab's area is inclusive, so columns 10 to 11 make a width of 2, and a reversed area
// counts as one cell. An odd rotation swaps the sides: a 3 by 1 prefab turned once at column 13,
// row 7 covers column 13 and rows 7 to 9.
RunRect run_footprint(const ScenePlacement& placement, const Prefab& prefab) {
  std::uint32_t w = prefab.area.c1 >= prefab.area.c0 ? prefab.area.c1 - prefab.area.c0 + 1u : 1u;
  std::uint32_t h = prefab.area.r1 >= prefab.area.r0 ? prefab.area.r1 - prefab.area.r0 + 1u : 1u;
  if (placement.rot % 2 == 1) std::swap(w, h);
  return {placement.col, placement.row, run_last_cell(placement.col, w), run_last_cell(placement.row, h)};
}

// Touching counts: each rectangle grown by a cell at its last column and row.
bool footprints_touch(const RunRect& a, const RunRect& b) {
  // Stops at 255, where adding one in eight bits would give 0. Columns 10 to 11 grow to 12, so a
  // neighbour starting at 12 touches and one starting at 13 doesn't.
  auto grown = [](std::uint8_t v) { return static_cast<std::uint8_t>(std::min(255, v + 1)); };
  return a.c0 <= grown(b.c1) && b.c0 <= grown(a.c1) && a.r0 <= grown(b.r1) && b.r0 <= grown(a.r1);
}

// A list of piece moves or cuts that isn't empty needs baked pieces: the
// variant's retail chunk (or the chunk) must be an overworld chunk.
CommandResult<void> check_unbake(std::uint32_t tested) {
  // Comes before the range check because a new area's number, such as 1400, is also above
  // kLastGridChunk and would get the interior's refusal.
  if (::tw::core::fs::is_new_area_chunk(tested)) return std::unexpected(run_error("UNBAKE_NEW_AREA", kUnbakeNewArea));
  if (tested > kLastGridChunk) return std::unexpected(run_error("UNBAKE_INTERIOR", kUnbakeInterior));
  return {};
}

// Moves that both delete and copy, or that neither delete, shift nor turn,
// change nothing and aren't kept.
std::vector<PieceMove> kept_moves(const std::vector<PieceMove>& moves) {
  std::vector<PieceMove> kept;
  for (const PieceMove& m : moves) {
    if (m.remove && m.copy) continue;
    // Turns count modulo 4, so four of them are none. The move's hold flag isn't looked at, and a
    // move that only holds is dropped.
    if (!m.remove && m.dc == 0 && m.dr == 0 && m.turns % 4 == 0) continue;
    kept.push_back(m);
  }
  return kept;
}

// Writes the low byte first by shifting, so the bytes that go into a cache key don't depend on the
// machine's byte order.
void put_u64(Bytes& out, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Writes the count 3 and then three 16-bit values, low byte first: 14 bytes, or 28 for the two
// corners of a cut.
void put_position(Bytes& out, const edit::Position& p) {
  put_u64(out, 3);
  for (std::int16_t v : {p[0], p[1], p[2]}) {
    const auto u = static_cast<std::uint16_t>(v);
    out.push_back(static_cast<std::uint8_t>(u));
    out.push_back(static_cast<std::uint8_t>(u >> 8));
  }
}

// The chunk number is compared beside the key because it isn't part of the hashed bytes.
struct PiecesEntry {
  std::uint64_t key = 0;
  std::uint32_t chunk = 0;
  std::shared_ptr<const SharedPieces> pieces;
};
// Bounds both caches, the one for pieces and the one for default splits.
constexpr std::size_t kPiecesKept = 8;
std::mutex g_pieces_mutex;
std::vector<PiecesEntry> g_pieces;  // newest first

// What the piece step hands back to run_scene; the carried and taken lists go straight into the
// scene instead.
struct PieceStep {
  edit::ChunkModel model;
  edit::PieceReport report;
  std::vector<std::pair<std::uint32_t, Bytes>> packs;
};

// Matches the scene's moves to the chunk's pieces, rebuilds the chunk with
// those that apply and brings the event packs along.
CommandResult<PieceStep> unbake_scene_pieces(const RunInputs& inputs, const Bytes& base, edit::ChunkModel model,
                                             Scene& scene) {
  // Holding this pointer keeps the pieces alive through the step, even if other calls push the
  // entry out of the cache meanwhile.
  const std::shared_ptr<const SharedPieces> shared = cached_chunk_pieces(inputs.chunk, base, model, scene.cuts);
  // The moves are those that found their piece; the matches also hold an empty entry for each move
  // that didn't. The scene's own list isn't touched, so an unmatched move stays stored.
  const edit::ResolvedMoves resolved = edit::resolve_piece_moves(shared->records, scene.pieces);
  PieceStep step;
  std::vector<std::int16_t> lifts;
  // With cuts alone there is nothing to rebuild: the model passes through unchanged and the lifts
  // stay empty.
  if (!resolved.moves.empty()) {
    auto rebuilt = edit::unbake_chunk(model, shared->split.pieces, resolved.moves);
    if (!rebuilt) return std::unexpected(to_command_error(std::move(rebuilt.error())));
    model = std::move(rebuilt->model);
    step.report.rebaked = edit::rebake_report(rebuilt->report);
    lifts = rebuilt->report.lifts;
  }
  // Runs even when no move applies, so a scene with only carried or taken entries still reaches
  // the rewriter. It sees the old lists, and its answer replaces them whole.
  if (inputs.packs) {
    auto rewritten = inputs.packs(*shared, resolved.moves, lifts, scene);
    if (!rewritten) return std::unexpected(std::move(rewritten.error()));
    step.packs = std::move(rewritten->packs);
    scene.carried = std::move(rewritten->carried);
    scene.taken = std::move(rewritten->taken);
  }
  for (const edit::ResolvedMove& m : resolved.moves) {
    if (m.copy) {
      ++step.report.copies;
    } else if (m.remove) {
      ++step.report.deleted;
    } else {
      ++step.report.moved;
    }
  }
  step.report.lost = static_cast<std::uint32_t>(std::ranges::count_if(resolved.matches, [](const auto& m) { return !m; }));
  step.report.carried = static_cast<std::uint32_t>(scene.carried.size());
  // Entries that were let go stay in the scene's list but aren't counted.
  step.report.taken = static_cast<std::uint32_t>(std::ranges::count_if(scene.taken, [](const Taken& t) { return !t.let_go; }));
  step.model = std::move(model);
  return step;
}

}  // namespace

// A map without points counts as clear too.
bool sculpt_is_clear(const SculptMap& map) {
  return std::ranges::all_of(map.points, [](std::int16_t p) { return p == 0; });
}

bool land_is_clear(const LandMap& map) {
  return std::ranges::all_of(map.tiles, [](const edit::LandTile& t) {
    return t.material == 0 && t.level == 0 && t.ramp == 0 && t.drop == 0;
  });
}

// Hashes the base bytes and cuts into a key, then looks for it under the lock. On a miss the split
// is made with the lock released, so other callers' lookups don't wait for it, and the lock is
// taken again only to insert.
std::shared_ptr<const SharedPieces> cached_chunk_pieces(std::uint32_t chunk, ByteSpan base,
                                                        const edit::ChunkModel& model, const std::vector<Cut>& cuts) {
  Bytes stream;
  stream.reserve(base.size() + 8 + cuts.size() * 30);
  // The length in front marks where the base ends, so bytes of a cut can't pass for the tail of a
  // longer base.
  put_u64(stream, base.size());
  stream.insert(stream.end(), base.begin(), base.end());
  for (const Cut& cut : cuts) {
    put_position(stream, cut.min);
    put_position(stream, cut.max);
  }
  const std::uint64_t key = digest::siphash13({}, stream);
  {
    std::lock_guard lock(g_pieces_mutex);
    for (const PiecesEntry& e : g_pieces) {
      if (e.chunk == chunk && e.key == key) return e.pieces;
    }
  }
  auto made = std::make_shared<SharedPieces>();
  made->split = edit::split_chunk_pieces(model, cuts);
  // The fingerprints are taken from the split just made, so this has to follow it. The object
  // turns const before anyone else can see it.
  made->records = edit::collect_piece_records(model, made->split);
  std::shared_ptr<const SharedPieces> shared = std::move(made);
  std::lock_guard lock(g_pieces_mutex);
  g_pieces.insert(g_pieces.begin(), PiecesEntry{key, chunk, shared});
  // New entries go in at the front, so shrinking drops the oldest.
  if (g_pieces.size() > kPiecesKept) g_pieces.resize(kPiecesKept);
  return shared;
}

namespace {

struct SplitEntry {
  std::uint64_t key = 0;
  std::shared_ptr<const edit::PieceSplit> split;
};
std::mutex g_split_mutex;
std::vector<SplitEntry> g_splits;  // newest first

}  // namespace

// The key comes from the model encoded as it stands, not from the chunk's base bytes. The sculpt
// step asks after land and piece moves have changed the model and so gets a split of that state.
CommandResult<std::shared_ptr<const edit::PieceSplit>> cached_chunk_split(const edit::ChunkModel& model) {
  auto bytes = edit::encode_chunk(model);
  if (!bytes) return std::unexpected(to_command_error(std::move(bytes.error())));
  Bytes stream;
  stream.reserve(bytes->size() + 8);
  put_u64(stream, bytes->size());
  stream.insert(stream.end(), bytes->begin(), bytes->end());
  const std::uint64_t key = digest::siphash13({}, stream);
  {
    std::lock_guard lock(g_split_mutex);
    for (const SplitEntry& e : g_splits) {
      if (e.key == key) return e.split;
    }
  }
  std::shared_ptr<const edit::PieceSplit> split =
      std::make_shared<const edit::PieceSplit>(edit::split_chunk_pieces_default(model));
  std::lock_guard lock(g_split_mutex);
  g_splits.insert(g_splits.begin(), SplitEntry{key, split});
  if (g_splits.size() > kPiecesKept) g_splits.resize(kPiecesKept);
  return split;
}

// The order of placements matters: a part looks only at house parts earlier in the list. The
// prefab map must hold each id that is placed, since at() throws on a missing one.
std::vector<std::int16_t> placement_ground_levels(const edit::ChunkModel& model,
                                                  const std::vector<ScenePlacement>& placements,
                                                  const std::map<std::string, Prefab>& prefabs) {
  std::vector<std::pair<RunRect, std::int16_t>> houses;
  std::vector<std::int16_t> levels;
  levels.reserve(placements.size());
  for (const ScenePlacement& placement : placements) {
    const Prefab& prefab = prefabs.at(placement.prefab);
    const RunRect rect = run_footprint(placement, prefab);
    auto measured = [&] {
      return placement.ground.value_or(
          group_floor_levels(model, rect.c0, rect.r0, rect.c1, rect.r1).value_or(std::int16_t{0}));
    };
    std::int16_t level = 0;
    if (prefab.category == "House parts") {
      // The first touching part in list order gives the level. Levels pass along a chain: if b
      // took -96 from a, a part that touches only b gets -96 too.
      auto near = std::ranges::find_if(houses, [&](const auto& house) { return footprints_touch(house.first, rect); });
      level = near != houses.end() ? placement.ground.value_or(near->second) : measured();
      // Recorded even when the part used its own ground, so later parts can take that level; other
      // prefabs never enter this list.
      houses.emplace_back(rect, level);
    } else {
      level = measured();
    }
    levels.push_back(level);
  }
  return levels;
}

CommandResult<ChunkRun> run_scene(RunInputs inputs, const SceneOverrides& overrides) {
  const std::uint32_t chunk = inputs.chunk;
  const bool grid = chunk <= kLastGridChunk;
  const bool new_area = ::tw::core::fs::is_new_area_chunk(chunk);
  // From here on inputs.scene is moved from, so helpers that get the inputs take the scene as a
  // separate argument.
  Scene scene = std::move(inputs.scene);

  if (overrides.placements) scene.placements = *overrides.placements;
  const std::uint32_t tested = inputs.variant_of.value_or(chunk);
  if (overrides.pieces) {
    // An empty list skips the check, so moves can be cleared on a chunk that can't have any. The
    // check sees the list before kept_moves thins it, so moves that would be dropped are refused
    // too.
    if (!overrides.pieces->empty()) {
      if (auto refused = check_unbake(tested); !refused) return std::unexpected(std::move(refused.error()));
    }
    scene.pieces = kept_moves(*overrides.pieces);
  }
  if (overrides.cuts) {
    if (!overrides.cuts->empty()) {
      if (auto refused = check_unbake(tested); !refused) return std::unexpected(std::move(refused.error()));
    }
    scene.cuts = *overrides.cuts;
  }
  if (overrides.ground) {
    if (overrides.ground->tiles.empty()) {
      scene.ground.reset();
    } else {
      scene.ground = overrides.ground;
    }
  }
  if (overrides.sculpt) {
    if (auto refused = take_map(scene.sculpt, *overrides.sculpt, sculpt_is_clear(*overrides.sculpt), grid,
                                "SCULPT_NOT_GRID", kSculptNotGrid);
        !refused) {
      return std::unexpected(std::move(refused.error()));
    }
  }
  if (overrides.land) {
    if (auto refused = take_map(scene.land, *overrides.land, land_is_clear(*overrides.land), grid, "LAND_NOT_GRID",
                                kLandNotGrid);
        !refused) {
      return std::unexpected(std::move(refused.error()));
    }
  }
  // Values go into the scene unclamped: a height of 40000 stays 40000 there, and only the model
  // gets 32767.
  for (const auto& [cell, value] : overrides.heights) scene.heights[cell] = value;
  for (const auto& [cell, value] : overrides.zones) scene.zones[cell] = value;

  auto parsed = edit::parse_chunk(inputs.base);
  if (!parsed) return std::unexpected(to_command_error(std::move(parsed.error())));
  edit::ChunkModel model = std::move(*parsed);
  if (auto replaced = edit::replace_chunk_bytes(model, inputs.retail); !replaced) {
    return std::unexpected(to_command_error(std::move(replaced.error())));
  }
  if (new_area || (grid && !scene.placements.empty())) edit::normalise_texture_page(model);

  ChunkRun run;
  run.chunk = chunk;
  // Has to run before the steps that add to the model, because it accepts only a chunk that is
  // still blank. A stored map is tested here as well as a given one.
  if (scene.ground) {
    if (!new_area || !edit::is_blank_ground_chunk(model)) {
      return std::unexpected(run_error("GROUND_NOT_BLANK", kGroundNotBlank));
    }
    auto report = edit::apply_ground_map(model, *scene.ground);
    if (!report) return std::unexpected(to_command_error(std::move(report.error())));
    run.ground = *report;
  }
  // Carried or taken entries are reason enough to run the step, even after the moves themselves
  // were cleared.
  if (!scene.pieces.empty() || !scene.cuts.empty() || !scene.carried.empty() || !scene.taken.empty()) {
    auto step = unbake_scene_pieces(inputs, inputs.base, std::move(model), scene);
    if (!step) return std::unexpected(std::move(step.error()));
    model = std::move(step->model);
    run.pieces = std::move(step->report);
    run.packs = std::move(step->packs);
  }
  // The grid is tested again because a map already in the stored scene never went through
  // take_map.
  if (scene.land) {
    if (!grid) return std::unexpected(run_error("LAND_NOT_GRID", kLandNotGrid));
    const edit::LandNeighbourLookup open_water = [](int, int) { return edit::NeighbourTile{}; };
    auto report = edit::apply_land_map(model, *scene.land, inputs.neighbour ? inputs.neighbour : open_water);
    if (!report) return std::unexpected(to_command_error(std::move(report.error())));
    run.land = *report;
  }
  if (scene.sculpt) {
    if (!grid) return std::unexpected(run_error("SCULPT_NOT_GRID", kSculptNotGrid));
    auto split = cached_chunk_split(model);
    if (!split) return std::unexpected(std::move(split.error()));
    auto report = edit::apply_sculpt_map(model, *scene.sculpt, (*split)->pieces);
    if (!report) return std::unexpected(to_command_error(std::move(report.error())));
    run.sculpt = *report;
  }

  // Each prefab is fetched once however often it is placed, and a failed fetch ends the run before
  // anything is placed.
  std::map<std::string, Prefab> prefabs;
  for (const ScenePlacement& placement : scene.placements) {
    if (prefabs.contains(placement.prefab)) continue;
    auto prefab = inputs.prefab(placement.prefab);
    if (!prefab) return std::unexpected(std::move(prefab.error()));
    prefabs.emplace(placement.prefab, std::move(*prefab));
  }
  // All levels are measured before the first prefab goes in, so no placement takes another's floor
  // for the ground.
  run.levels = placement_ground_levels(model, scene.placements, prefabs);

  TextureCache textures;
  textures.vram = inputs.vram;
  for (std::size_t i = 0; i < scene.placements.size(); ++i) {
    const ScenePlacement& placement = scene.placements[i];
    const PlacementSpot spot{run.levels[i], placement.lift, placement.col, placement.row, placement.rot};
    auto report = place_prefab_in_chunk(model, prefabs.at(placement.prefab), spot, textures);
    if (!report) return std::unexpected(to_command_error(std::move(report.error())));
    run.placed.push_back(*report);
  }

  for (const auto& [cell, value] : scene.heights) {
    // Leaving the loop at the first cell out of range relies on the cells coming in ascending
    // order. Such cells stay in the scene.
    if (cell >= std::min(kGridCells, model.heights.size())) break;
    const auto clamped = std::clamp<std::int32_t>(value, std::numeric_limits<std::int16_t>::min(),
                                                  std::numeric_limits<std::int16_t>::max());
    // Keeps the signed bit pattern: -7 is stored as 0xFFF9, and -1 as 0xFFFF, which cell_height_of
    // reads as blocked.
    model.heights[cell] = static_cast<std::uint16_t>(static_cast<std::int16_t>(clamped));
  }
  for (const auto& [cell, value] : scene.zones) {
    if (cell >= std::min(kGridCells, model.zones.size())) break;
    model.zones[cell] = static_cast<std::uint8_t>(std::clamp<std::int32_t>(value, 0, 255));
  }

  auto bytes = edit::encode_chunk(model);
  if (!bytes) return std::unexpected(to_command_error(std::move(bytes.error())));
  auto sizes = edit::measure_chunk(model);
  if (!sizes) return std::unexpected(to_command_error(std::move(sizes.error())));
  run.bytes = std::move(*bytes);
  run.sizes = *sizes;
  run.heights = model.heights;
  run.scene = std::move(scene);
  run.base = std::move(inputs.base);
  return run;
}

}  // namespace tw::core::kit
