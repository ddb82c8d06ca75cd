/*
 * Answers the editor's queries about a chunk: its stored placements, cuts and moves, the pieces it
 * splits into, and the baked prop under a point. `kit_pieces` does the most: it measures the chunk
 * as it now stands, splits the scene's base bytes into pieces, matches the stored moves to them
 * and hands each pack's actors and triggers to the nearest piece. The split's pieces, their
 * records and the listing share one index, so their order must not change along the way. The last
 * function registers the five queries as commands.
 */
#include "editor/commands/kit/kit_pieces.hpp"

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "editor/commands/common/errors.hpp"
#include "editor/commands/kit/kit.hpp"
#include "editor/commands/kit/kit_run.hpp"
#include "editor/dispatch/glue.hpp"
#include "editor/state/base_read.hpp"
#include "tw-core/edit/area/chunk_model.hpp"
#include "tw-core/edit/area/fingerprint.hpp"
#include "tw-core/edit/area/pieces_footprint.hpp"
#include "tw-core/edit/area/pieces_props.hpp"
#include "tw-core/edit/area/pieces_query.hpp"
#include "tw-core/edit/area/unbake.hpp"
#include "tw-core/edit/character/characters.hpp"
#include "tw-core/edit/text/kit_actors.hpp"
#include "tw-core/fs/file_table.hpp"
#include "tw-core/kit/runner.hpp"
#include "tw-core/npc/pack_header.hpp"
#include "tw-core/trigger/trigger_table.hpp"
#include "tw-core/world/chunk_summary.hpp"

namespace tw::editor::commands {

namespace {

namespace kit = core::kit;
namespace cedit = core::edit;
using core::Bytes;
using core::CommandResult;


std::string chunk_id(std::uint32_t chunk) { return "chunk/" + std::to_string(chunk); }

// The stored scene, none without a project or a scene.
CommandResult<std::optional<kit::LoadedScene>> stored_scene(state::AppState& app, std::uint32_t chunk) {
  // Two levels of answer: an error means the stored scene couldn't be loaded, an empty optional
  // that there is none. Callers have to test both before they use the scene.
  auto project = kit_project_dir(app);
  if (!project) return std::optional<kit::LoadedScene>{};
  return kit::load_chunk_scene(*project, chunk);
}

// The chunk file as the project has it, parsed.
CommandResult<cedit::ChunkModel> current_chunk(state::AppState& app, const core::fs::OpenDisc& disc,
                                               std::uint32_t chunk) {
  auto bytes = app.read_file_overlay_first(disc, chunk_id(chunk));
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  auto model = cedit::parse_chunk(*bytes);
  if (!model) return std::unexpected(core::to_command_error(std::move(model.error())));
  return std::move(*model);
}

// A piece's vertices once each in order of first use, and each polygon's
// corners along its outline (a quad's 0, 1, 3, 2) as pool indices.
void piece_shape(const cedit::ChunkModel& model, const cedit::ChunkPiece& piece, KitPiece& out) {
  // Keyed by position and not by vertex index, so corners that meet at one point share a pool
  // entry even if the chunk stores them as separate vertices. Two quads with a common edge give 6
  // entries, not 8.
  std::map<cedit::Position, std::uint16_t> seen;
  for (const cedit::PolygonKey& key : piece.polygons) {
    const auto& polygon = model.groups[key.group].polygons[key.polygon];
    // A quad's corners are stored in strip order, where 1 and 2 lie across from each other. Taken
    // as 0, 1, 2, 3 the outline would cross itself; triangles need no reordering.
    static constexpr std::array<int, 4> kQuad{0, 1, 3, 2};
    std::vector<std::uint16_t> corners;
    for (int k = 0; k < polygon.corners; ++k) {
      const auto& v = model.vertices[polygon.indices[polygon.corners == 4 ? kQuad[k] : k]];
      const cedit::Position p{v.x, v.y, v.z};
      // The pool's size before the push is the new entry's index. For a position already seen,
      // `emplace` changes nothing and returns the earlier index.
      auto [at, added] = seen.emplace(p, static_cast<std::uint16_t>(out.pool.size()));
      if (added) out.pool.push_back(p);
      corners.push_back(at->second);
    }
    out.polys.push_back(std::move(corners));
  }
}

// The null pointer for `Moves` tells the caller to leave the object's `stays` unset: it simply
// goes along with its piece.
const char* stays_word(cedit::StaysReason reason) {
  switch (reason) {
    case cedit::StaysReason::Added: return "added";
    case cedit::StaysReason::Edited: return "edited";
    case cedit::StaysReason::Removed: return "removed";
    case cedit::StaysReason::Spread: return "spread";
    case cedit::StaysReason::Kept: return "kept";
    case cedit::StaysReason::Moves: break;
  }
  return nullptr;
}

// The actors of one pack standing on the chunk's pieces: characters stay
// where they are (`leaves`); door actors, examine spots and smoke go with
// their piece (`carries`), with the reason when they don't simply.
void pack_objects(state::AppState& app, const core::fs::OpenDisc& disc, std::uint32_t chunk, std::uint32_t pack,
                  const kit::Scene& scene, const std::vector<cedit::ChunkPiece>& pieces,
                  std::vector<KitPiece>& listed) {
  // `listed` must already have one entry per piece, since objects are added by piece index. A pack
  // that can't be read or parsed ends the function quietly, so one bad pack costs its own objects
  // and not the whole listing.
  const std::string id = "npc/" + std::to_string(pack);
  auto base = state::read_file_via_base(app, disc, id);
  auto project = app.read_file_overlay_first(disc, id);
  if (!base || !project) return;
  auto plain = cedit::character::pack_without_added_characters(*base, *project);
  if (!plain) return;
  std::vector<cedit::ActorChoice> taken;
  // The scene's list covers several packs; only this pack's entries take part in the pairing.
  for (const kit::Taken& t : scene.taken) {
    if (t.pack == pack) taken.push_back({t.pack, t.slot, t.let_go});
  }
  const auto paired = cedit::text::pair_pack_actors(pack, *base, *project, static_cast<std::uint16_t>(chunk),
                                                    scene.carried, taken);
  // Characters stand on a piece and stay where they are.
  for (const cedit::text::ActorSpot& spot : cedit::text::pack_actor_spots(*plain, static_cast<std::uint16_t>(chunk))) {
    // These kinds are listed from the pairing below; without the skip they would show up under
    // both `leaves` and `carries`.
    if (cedit::text::goes_with_piece(spot.kind)) continue;
    const auto piece = cedit::nearest_piece_to_point(pieces, spot.place.x, spot.place.z);
    if (!piece) continue;
    listed[*piece].leaves.push_back(
        PieceObject{pack, "actor", spot.slot, spot.at, spot.place.x, spot.place.h, spot.place.z, std::nullopt});
  }
  // Door actors, examine spots and smoke go with their piece, as the pairing
  // of the base and the project copy gives their placement records.
  std::set<std::uint32_t> records;
  for (const cedit::PairedActor& actor : paired) {
    const char* what = actor.base_kind == 2 ? "door-actor" : actor.base_kind == 4 ? "examine" : "smoke";
    for (const cedit::ActorStaysInput::Spot& spot : actor.spots) {
      // Spots can share a placement record. The record's offset is the key, so the first spot to
      // reach it is listed and later ones are passed over.
      if (!records.insert(spot.at).second) continue;
      const auto piece = cedit::nearest_piece_to_point(pieces, spot.x, spot.z);
      if (!piece) continue;
      PieceObject object{pack, what, static_cast<std::uint32_t>(actor.slot), spot.at, spot.x, spot.h, spot.z,
                         std::nullopt};
      // The reason depends on the piece the spot was given to, so it can be worked out only after
      // the nearest piece is known.
      if (const char* word = stays_word(cedit::actor_stays_reason(actor, pieces, *piece, taken))) object.stays = word;
      listed[*piece].carries.push_back(std::move(object));
    }
  }

  // What fires on the chunk stays where it is: doors, scene triggers, flag
  // triggers and the rest, from the project's copy as it is.
  const auto header = core::npc::parse_npc_pack_header(*project);
  // Without a readable header there are no trigger tables, but the actors added above stay in the
  // listing.
  if (!header) return;
  for (const core::trigger::TriggerGroup& group : core::trigger::pack_trigger_tables(*header, *project)) {
    if (group.chunk != chunk) continue;
    for (const core::trigger::TriggerList& list : group.lists) {
      for (const core::trigger::TriggerRecord& r : list.records) {
        const auto piece = cedit::nearest_piece_to_point(pieces, r.x, r.z);
        if (!piece) continue;
        // Starts as a plain "flag" with no slot and a height of 0; the switch then renames the
        // kinds it knows. Only `Talk` records fill in a slot, from their actor, and `Other` keeps
        // the starting values.
        PieceObject object{pack, "flag", std::nullopt, r.at, r.x, 0, r.z, std::nullopt};
        switch (r.kind) {
          case core::trigger::TriggerKind::Door: object.what = "door"; break;
          case core::trigger::TriggerKind::Talk:
            object.what = "scene";
            object.slot = r.actor;
            break;
          case core::trigger::TriggerKind::Set:
          case core::trigger::TriggerKind::Clear: object.what = "trigger"; break;
          case core::trigger::TriggerKind::Other: break;
        }
        listed[*piece].leaves.push_back(std::move(object));
      }
    }
  }
}

}  // namespace

// Without a project the answer is an empty list, not an error, so a disc opened by itself can
// still be browsed.
CommandResult<std::vector<kit::ScenePlacementView>> kit_scene(state::AppState& app, std::uint32_t chunk) {
  auto project = kit_project_dir(app);
  if (!project) return std::vector<kit::ScenePlacementView>{};
  return kit::chunk_scene_views(*project, chunk);
}

// An empty list stands for no project, no scene or a scene without cuts; only a failed load is an
// error.
CommandResult<std::vector<cedit::Cut>> kit_piece_cuts(state::AppState& app, std::uint32_t chunk) {
  auto stored = stored_scene(app, chunk);
  if (!stored) return std::unexpected(std::move(stored.error()));
  return *stored ? (*stored)->scene.cuts : std::vector<cedit::Cut>{};
}

// Gives the moves as stored, whether or not they still match a piece; `kit_pieces` reports the
// match and the lift of each.
CommandResult<std::vector<cedit::PieceMove>> kit_piece_moves(state::AppState& app, std::uint32_t chunk) {
  auto stored = stored_scene(app, chunk);
  if (!stored) return std::unexpected(std::move(stored.error()));
  return *stored ? (*stored)->scene.pieces : std::vector<cedit::PieceMove>{};
}

// A chunk that can't be split is not an error: the listing comes back early with `blocked` set and
// the mesh sizes filled in. `available` is set only at the very end, once everything else is in
// place.
CommandResult<PieceListing> kit_pieces(state::AppState& app, std::uint32_t chunk,
                                       const std::optional<std::vector<cedit::Cut>>& cuts) {
  const state::DiscHandle disc = app.current_disc();
  if (!disc) return std::unexpected(kNoDisc);
  if (auto range = core::world::check_chunk_id(chunk); !range) return std::unexpected(range.error());
  auto current = current_chunk(app, *disc, chunk);
  if (!current) return std::unexpected(std::move(current.error()));
  auto sizes = cedit::measure_chunk(*current);
  if (!sizes) return std::unexpected(core::to_command_error(std::move(sizes.error())));

  PieceListing listing;
  listing.mesh = sizes->mesh;
  listing.variant_of = variant_base_chunk(app, *disc, chunk);
  // A variant is judged by the chunk it derives from, so a variant of chunk 12 is tested as 12
  // whatever its own number is.
  const std::uint32_t tested = listing.variant_of.value_or(chunk);
  // Tested before the grid limit, so an id that meets both conditions is reported as a new area
  // and not as an interior.
  if (core::fs::is_new_area_chunk(tested)) {
    listing.blocked = kit::kUnbakeNewArea;
    return listing;
  }
  if (tested > kit::kLastGridChunk) {
    listing.blocked = kit::kUnbakeInterior;
    return listing;
  }

  auto stored = stored_scene(app, chunk);
  if (!stored) return std::unexpected(std::move(stored.error()));
  kit::Scene scene;
  Bytes base;
  // A stored scene brings its own base bytes, and the split is made from those, not from the chunk
  // as it now stands with the moves applied. Without a scene the current bytes serve as the base.
  if (*stored) {
    scene = std::move((*stored)->scene);
    base = std::move((*stored)->base);
  } else {
    auto read = app.read_file_overlay_first(*disc, chunk_id(chunk));
    if (!read) return std::unexpected(std::move(read.error()));
    base = std::move(*read);
  }
  auto model = cedit::parse_chunk(base);
  if (!model) return std::unexpected(core::to_command_error(std::move(model.error())));
  // An empty list from the caller is not the same as none: it shows the chunk with no cuts at all,
  // while a missing one falls back to the stored cuts. Either way nothing is saved.
  listing.cuts = cuts ? *cuts : scene.cuts;
  const auto shared = kit::cached_chunk_pieces(chunk, base, *model, listing.cuts);
  // A reference into `shared`, which therefore has to outlive each use of `pieces` below.
  const std::vector<cedit::ChunkPiece>& pieces = shared->split.pieces;

  // The stored moves matched to the pieces; a trial rebuild gives each
  // applying move its lift, all 0 when the rebuild fails.
  const cedit::ResolvedMoves resolved = cedit::resolve_piece_moves(shared->records, scene.pieces);
  std::vector<std::int16_t> lifts(resolved.moves.size(), 0);
  if (!resolved.moves.empty()) {
    // The rebuild serves only to learn the lifts; its chunk is thrown away. The size check keeps
    // the lifts in step with the moves, and on a mismatch the zeros stay.
    if (auto trial = cedit::unbake_chunk(*model, pieces, resolved.moves);
        trial && trial->report.lifts.size() == lifts.size()) {
      lifts = trial->report.lifts;
    }
  }
  std::size_t next_lift = 0;
  for (std::size_t i = 0; i < scene.pieces.size(); ++i) {
    const cedit::PieceMove& m = scene.pieces[i];
    PieceMoveState state{m, std::nullopt, 0};
    if (resolved.matches[i]) state.index = static_cast<std::uint32_t>(*resolved.matches[i]);
    // Lifts come one for each applying move, in stored order, so `next_lift` must advance for
    // those alone. If the second of three matched moves has dc 0, dr 0 and turns 4, it changes
    // nothing and keeps lift 0, and the third takes `lifts[1]`. A move marked both copy and remove
    // doesn't apply either.
    const bool applies = resolved.matches[i] && !(m.copy && m.remove) &&
                         (m.remove || m.dc != 0 || m.dr != 0 || m.turns % 4 != 0);
    if (applies && next_lift < lifts.size()) state.lift = lifts[next_lift++];
    listing.moves.push_back(std::move(state));
  }

  // A variant gets no packs, so the loop over them further down adds no objects to its pieces.
  if (!listing.variant_of) {
    auto packs = packs_serving_chunk(app, disc, chunk);
    if (!packs) return std::unexpected(std::move(packs.error()));
    listing.packs.assign(packs->begin(), packs->end());
  }

  // Sized before the packs are read, because `pack_objects` writes into these entries by index.
  listing.pieces.resize(pieces.size());
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const cedit::ChunkPiece& piece = pieces[i];
    KitPiece& out = listing.pieces[i];
    out.index = static_cast<std::uint32_t>(i);
    out.print = shared->records[i];
    out.polygons = static_cast<std::uint32_t>(piece.polygons.size());
    out.decals = static_cast<std::uint32_t>(piece.decals);
    out.min = piece.min;
    out.max = piece.max;
    out.fixed = piece.fixed;
    out.cut = piece.cut;
    // Cells and outline come from the base model, so they show where a piece stood before its
    // stored moves; `listing.moves` holds the displacement.
    const cedit::CellSet cells = cedit::piece_footprint_cells(*model, piece.polygons);
    out.cells.assign(cells.begin(), cells.end());
    piece_shape(*model, piece, out);
  }
  for (const std::uint32_t pack : listing.packs) pack_objects(app, *disc, chunk, pack, scene, pieces, listing.pieces);
  // Polygons that belong to no piece are counted as ground.
  listing.ground = static_cast<std::uint32_t>(shared->split.loose.size());
  listing.available = true;
  return listing;
}

// Looks at the chunk as the project has it, so staged edits count. A point with no prop under it
// gives an empty optional, not an error.
CommandResult<std::optional<ObjectAt>> kit_object_at(state::AppState& app, std::uint32_t chunk, std::int32_t x,
                                                    std::int32_t z) {
  const state::DiscHandle disc = app.current_disc();
  if (!disc) return std::unexpected(kNoDisc);
  if (auto range = core::world::check_chunk_id(chunk); !range) return std::unexpected(range.error());
  auto model = current_chunk(app, *disc, chunk);
  if (!model) return std::unexpected(std::move(model.error()));
  const std::optional<cedit::BakedProp> prop = cedit::prop_under_point(*model, x, z);
  if (!prop) return std::optional<ObjectAt>{};
  const auto [min_x, min_y, min_z, max_x, max_y, max_z] = prop->bounds;
  // Cells are 32 units wide and coordinate 0 is the start of cell 64. The shift rounds down for
  // negative values too, so −1 falls in cell 63; results are clamped to 0 to 127.
  const auto cell = [](std::int32_t v) { return static_cast<std::uint8_t>(std::clamp((v >> 5) + 64, 0, 127)); };
  // For the far edge, which is exclusive: 2047 is 64 cells of 32 less one unit. An edge at 64
  // gives 2111 >> 5 = 65, where `cell` would give 66 and claim a cell the prop only touches.
  const auto last = [](std::int32_t v) { return static_cast<std::uint8_t>(std::clamp((v + 2047) >> 5, 0, 127)); };
  ObjectAt at;
  at.rect.c0 = cell(min_x);
  at.rect.r0 = cell(min_z);
  // A prop with no width that lies on a cell border would end before it starts: at 64, `last`
  // gives 65 but `cell` 66. The maximum keeps the rectangle at least one cell wide.
  at.rect.c1 = std::max(last(max_x), at.rect.c0);
  at.rect.r1 = std::max(last(max_z), at.rect.r0);
  at.centre = {cell((std::int32_t{min_x} + max_x) / 2), cell((std::int32_t{min_z} + max_z) / 2)};
  at.polygons = static_cast<std::uint32_t>(prop->polygons.size());
  at.height = static_cast<std::int16_t>(max_y - min_y);
  return std::optional<ObjectAt>{at};
}

// The argument descriptions follow the order of each lambda's parameters after the call context,
// so a new parameter has to be added in both places. `cuts` is an optional, which lets a call
// without cuts reach `kit_pieces` as a request for the stored ones.
void register_kit_piece_commands(dispatch::CommandTable& table) {
  using dispatch::arg;
  using dispatch::CallContext;
  constexpr auto app = dispatch::state<state::AppState>("state");
  table.add_inline(
      "kit_scene", [](CallContext&, state::AppState& s, std::uint32_t chunk) { return kit_scene(s, chunk); }, app,
      arg<std::uint32_t>("chunk"));
  table.add_inline(
      "kit_pieces",
      [](CallContext&, state::AppState& s, std::uint32_t chunk, std::optional<std::vector<cedit::Cut>> cuts) {
        return kit_pieces(s, chunk, cuts);
      },
      app, arg<std::uint32_t>("chunk"), arg<std::optional<std::vector<cedit::Cut>>>("cuts"));
  table.add_inline(
      "kit_piece_cuts",
      [](CallContext&, state::AppState& s, std::uint32_t chunk) { return kit_piece_cuts(s, chunk); }, app,
      arg<std::uint32_t>("chunk"));
  table.add_inline(
      "kit_piece_moves",
      [](CallContext&, state::AppState& s, std::uint32_t chunk) { return kit_piece_moves(s, chunk); }, app,
      arg<std::uint32_t>("chunk"));
  table.add_inline(
      "kit_object_at",
      [](CallContext&, state::AppState& s, std::uint32_t chunk, std::int32_t x, std::int32_t z) {
        return kit_object_at(s, chunk, x, z);
      },
      app, arg<std::uint32_t>("chunk"), arg<std::int32_t>("x"), arg<std::int32_t>("z"));
}

}  // namespace tw::editor::commands
