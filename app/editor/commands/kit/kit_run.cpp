/*
 * Rebuilds a chunk from its stored kit scene and stages the result. run_chunk_scene gathers the
 * base bytes, the disc's copy, prefabs, neighbours and event packs and hands them to the runner;
 * prepare_chunk_commit turns the run into files and a reply; commit_chunk_run stages those files
 * and the scene in one write. The scene's `staged` digest ties the two together: a later run
 * refuses to build over chunk bytes that no longer match it, and repair_kit_scenes uses it to find
 * scenes whose chunk was not staged. The edit lock has to be held from the first read to the
 * staging. The rest connects this path to the paint, revert and repair hooks and to the commands.
 */
#include "editor/commands/kit/kit_run.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "editor/commands/world/kit_seam.hpp"
#include "editor/commands/common/errors.hpp"
#include "editor/commands/kit/kit.hpp"
#include "editor/commands/kit/kit_group.hpp"
#include "editor/commands/kit/kit_pieces.hpp"
#include "editor/commands/kit/kit_views.hpp"
#include "editor/state/base_read.hpp"
#include "editor/world/serving.hpp"
#include "editor/world/world_cache.hpp"
#include "tw-core/disc/image.hpp"
#include "tw-core/edit/area/land_map.hpp"
#include "tw-core/edit/character/characters.hpp"
#include "tw-core/edit/text/kit_actors.hpp"
#include "tw-core/edit/variants/variants.hpp"
#include "tw-core/fs/read_file.hpp"
#include "tw-core/kit/prefab_store.hpp"
#include "tw-core/kit/scene_store.hpp"
#include "tw-core/platform/beneath.hpp"
#include "tw-core/platform/capped_read.hpp"
#include "tw-core/world/chunk_summary.hpp"

namespace tw::editor::commands {

namespace {

namespace fs = std::filesystem;
namespace kit = core::kit;
namespace cedit = core::edit;
using core::Bytes;
using core::CommandResult;

// Guards g_interiors, which is set and read through the two functions that take this lock.
std::mutex g_interiors_mutex;
KitInteriorsHook g_interiors;

// Returns a copy, so the hook runs without the mutex held and stays alive even if another one is
// set during the call.
KitInteriorsHook interiors_hook() {
  std::lock_guard lock(g_interiors_mutex);
  return g_interiors;
}

std::string chunk_file_id(std::uint32_t chunk) { return "chunk/" + std::to_string(chunk); }

// The ground tiles across the chunk's edges for the land step, each
// neighbour read once per run: its land map and base from its stored scene,
// else its chunk file as the project has it; one that can't be read is open
// water.
cedit::LandNeighbourLookup neighbour_lookup(state::AppState& app, const core::fs::OpenDisc& disc,
                                            const fs::path& project, std::uint32_t chunk, const BatchLands* batch) {
  // The cache is behind a shared pointer so that copies of the returned lookup fill and read the
  // same map.
  auto views = std::make_shared<std::map<std::uint32_t, std::optional<cedit::LandMapView>>>();
  // `app`, `disc` and `batch` are not copied, so the lookup must not outlive them. The project
  // path is copied.
  return [&app, &disc, project, chunk, views, batch](int col, int row) -> cedit::NeighbourTile {
    const std::optional<cedit::OverworldTile> step = cedit::overworld_step_chunk(chunk, col, row);
    // A tile with no overworld chunk across that edge gets the default tile. Otherwise `step`
    // holds the neighbour's chunk and the tile's column and row counted inside that chunk.
    if (!step) return {};
    auto found = views->find(step->chunk);
    if (found == views->end()) {
      std::optional<cedit::LandMap> map;
      std::optional<Bytes> bytes;
      // A neighbour with a scene is read as base plus land map, not as its built chunk, because
      // the built bytes already have the land worked into them and the map would then be applied
      // twice.
      if (auto stored = kit::load_chunk_scene(project, step->chunk); stored && *stored) {
        map = (*stored)->scene.land;
        bytes = std::move((*stored)->base);
      } else if (auto read = app.read_file_overlay_first(disc, chunk_file_id(step->chunk))) {
        bytes = std::move(*read);
      }
      // Lands written in the same batch are not in the store yet, so they replace what was read
      // there. A clear map counts as no map: a neighbour whose land this batch wipes is seen as
      // its plain base.
      if (batch) {
        if (auto given = batch->find(step->chunk); given != batch->end()) {
          map = kit::land_is_clear(given->second) ? std::nullopt : std::optional{given->second};
        }
      }
      // A neighbour that can't be read or parsed is cached as an empty view too, so the failed
      // read is not tried again for each tile along the edge.
      std::optional<cedit::LandMapView> view;
      if (bytes) {
        if (auto model = cedit::parse_chunk(*bytes)) view = cedit::land_map_view(*model, std::move(map));
      }
      found = views->emplace(step->chunk, std::move(view)).first;
    }
    if (!found->second) return {};
    return cedit::land_tile_corners(*found->second, step->col, step->row);
  };
}

// Keeps the writes in order and keeps repeated cells; nothing is merged here.
std::vector<kit::CellValue> cell_values(std::span<const cedit::CellWrite> writes) {
  std::vector<kit::CellValue> values;
  values.reserve(writes.size());
  for (const cedit::CellWrite& w : writes) values.emplace_back(w.cell, w.value);
  return values;
}

std::string pack_file_id(std::uint32_t pack) { return "npc/" + std::to_string(pack); }

// The pack set a chunk's piece step rewrites: the serving packs (none for a
// variant, which no pack table names) and those the scene carries or takes
// actors from.
CommandResult<std::set<std::uint32_t>> scene_pack_set(state::AppState& app, const state::DiscHandle& disc,
                                                      std::uint32_t chunk, bool variant, const kit::Scene& scene) {
  // A set, because a serving pack may also be one the scene already carries or takes from, and
  // each pack should be rewritten once.
  std::set<std::uint32_t> packs;
  if (!variant && disc) {
    auto serving = packs_serving_chunk(app, disc, chunk);
    if (!serving) return std::unexpected(std::move(serving.error()));
    packs = std::move(*serving);
  }
  // These are added even if the pack no longer serves the chunk. Left out, such a pack would not
  // be rewritten, and an actor the scene once moved or took out of it could not be put back.
  for (const kit::Carried& c : scene.carried) packs.insert(c.pack);
  for (const kit::Taken& t : scene.taken) packs.insert(t.pack);
  return packs;
}

}  // namespace

std::optional<std::uint32_t> variant_base_chunk(state::AppState& app, const core::fs::OpenDisc& disc,
                                                std::uint32_t chunk) {
  namespace cv = core::edit::variants;
  // The table is looked up in the project's executable when it has one. An executable that can't
  // be read gives the same answer as a chunk that is no variant, so callers treat the chunk as an
  // ordinary one.
  auto exe = app.read_file_overlay_first(disc, "exe");
  if (!exe) return std::nullopt;
  const auto entry = cv::find_variant_entry(*exe, cv::variant_table_decl(*exe), chunk);
  if (!entry) return std::nullopt;
  return entry->base;
}

// Which pack serves a chunk can depend on three event flags, so all eight combinations are asked
// and the answers joined. A piece edit then reaches every pack that may be loaded with the chunk.
CommandResult<std::set<std::uint32_t>> packs_serving_chunk(state::AppState& app, const state::DiscHandle& disc,
                                                           std::uint32_t chunk) {
  std::set<std::uint32_t> packs;
  for (unsigned i = 0; i < 8; ++i) {
    // Bit 0 of `i` stands for flag 230, bit 1 for flag 186 and bit 2 for flag 247; other flags
    // read as clear. With i = 5, binary 101, flags 230 and 247 are set and 186 is not.
    const auto flags = [i](std::uint16_t flag) {
      return (flag == 230 && (i & 1) != 0) || (flag == 186 && (i & 2) != 0) || (flag == 247 && i >= 4);
    };
    auto served = world::pack_for_chunk(app, disc, chunk, flags);
    if (!served) return std::unexpected(core::to_command_error(served.error()));
    // No pack under one combination is a normal answer and adds nothing, while a failed lookup
    // above ends the whole call.
    if (*served) packs.insert(**served);
  }
  return packs;
}

CommandResult<kit::PackRewrite> rewrite_scene_packs(state::AppState& app, const core::fs::OpenDisc& disc,
                                                    std::uint32_t chunk, const std::set<std::uint32_t>& packs,
                                                    const kit::SharedPieces* pieces,
                                                    const std::vector<cedit::ResolvedMove>& moves,
                                                    const std::vector<std::int16_t>& lifts, const kit::Scene& scene) {
  // A null `pieces` means that no piece is moved or deleted. The revert hook passes it so that the
  // rewrite undoes the scene's changes to the actors.
  static const std::vector<cedit::ChunkPiece> kNoPieces;
  const cedit::text::KitMoves kit_moves{static_cast<std::uint16_t>(chunk), pieces ? pieces->split.pieces : kNoPieces,
                                        moves, lifts};
  std::vector<cedit::ActorChoice> taken;
  for (const kit::Taken& t : scene.taken) taken.push_back({t.pack, t.slot, t.let_go});
  kit::PackRewrite out;
  for (const std::uint32_t pack : packs) {
    const std::string id = pack_file_id(pack);
    // Two copies of the pack are needed: the one below the project, which shows where actors
    // belong, and the project's own, which may hold other edits that the rewrite has to build on.
    auto base = state::read_file_via_base(app, disc, id);
    auto project = app.read_file_overlay_first(disc, id);
    // A pack that can't be read in either copy is passed over without failing the edit. It then
    // adds neither bytes nor carried or taken entries to the result.
    if (!base || !project) continue;
    if (!cedit::character::pack_without_added_characters(*base, *project)) continue;
    auto rewritten = cedit::text::rewrite_pack_actors(pack, *base, *project, kit_moves, scene.carried, taken);
    if (!rewritten) return std::unexpected(core::to_command_error(std::move(rewritten.error())));
    // Bytes come back only when there is a pack to write, but the carried and taken entries are
    // collected either way, since the scene must keep its record of actors that are already moved.
    if (rewritten->pack) out.packs.emplace_back(pack, std::move(*rewritten->pack));
    out.carried.insert(out.carried.end(), rewritten->carried.begin(), rewritten->carried.end());
    for (const cedit::ActorChoice& c : rewritten->taken) out.taken.push_back({c.pack, c.slot, c.let_go});
  }
  return out;
}

void set_kit_interiors_hook(KitInteriorsHook hook) {
  std::lock_guard lock(g_interiors_mutex);
  g_interiors = std::move(hook);
}

// Computes the run and writes nothing; the caller commits the result. The unnamed EditLock makes
// callers show that they hold the lock, so the chunk read here is still the current one when it is
// staged.
CommandResult<kit::ChunkRun> run_chunk_scene(state::AppState& app, const state::EditLock&, world::WorldCache& cache,
                                             const core::fs::OpenDisc& disc, std::uint32_t chunk,
                                             const kit::SceneOverrides& overrides, const BatchLands* batch,
                                             const PrefabOverrides* prefabs_in_place, bool over_stale) {
  if (auto range = core::world::check_chunk_id(chunk); !range) return std::unexpected(range.error());
  auto project = kit_project_dir(app);
  if (!project) return std::unexpected(std::move(project.error()));
  // Two levels of failure: an error means the store could not be read, an empty value means that
  // the chunk has no scene yet.
  auto stored = kit::load_chunk_scene(*project, chunk);
  if (!stored) return std::unexpected(std::move(stored.error()));
  // A failed read is not reported yet. It matters only on a first run, where these bytes become
  // the base; a stored scene brings its own.
  auto current = app.read_file_overlay_first(disc, chunk_file_id(chunk));

  kit::RunInputs inputs;
  inputs.chunk = chunk;
  if (*stored) {
    // Never rebuilt over bytes another editor staged since the last run.
    if (!over_stale && current && kit::chunk_changed_since_run((*stored)->scene, *current)) {
      return std::unexpected(kit::chunk_changed_error(chunk));
    }
    // Each later run starts again from the base kept with the scene, so edits don't pile up on the
    // output of the previous run.
    inputs.scene = std::move((*stored)->scene);
    inputs.base = std::move((*stored)->base);
  } else {
    if (!current) return std::unexpected(std::move(current.error()));
    // On a first run the base is the chunk as the project has it, which keeps edits made before
    // the kit touched it.
    inputs.base = std::move(*current);
  }
  // The disc's own copy, read past the project's overlay. It is needed on every run, so a failure
  // here stops the run even when a scene is stored.
  auto retail = core::fs::read_disc_file(disc, chunk_file_id(chunk));
  if (!retail) return std::unexpected(std::move(retail.error()));
  inputs.retail = std::move(*retail);
  const fs::path prefabs = kit::prefabs_folder(*project);
  // Prefabs given by the caller win over stored ones of the same id, so a run can use a prefab
  // that is not saved yet. The map is copied into the callback, and the pointer may be null.
  inputs.prefab = [prefabs, given = prefabs_in_place ? *prefabs_in_place : PrefabOverrides{}](
                      const std::string& id) -> CommandResult<kit::Prefab> {
    if (const auto found = given.find(id); found != given.end()) return found->second;
    return kit::load_prefab(prefabs, id);
  };
  // The texture memory helper wants a handle, and the only one at hand is the app's current disc.
  // It is used just when it is the very disc passed in, compared by address; for another disc
  // `vram` stays unset.
  const state::DiscHandle handle = app.current_disc();
  if (handle && &*handle == &disc) {
    inputs.vram = std::make_shared<const core::vram::Vram>(
        world::chunk_view_vram(cache, app, handle, chunk, inputs.base));
  }
  inputs.neighbour = neighbour_lookup(app, disc, *project, chunk, batch);
  inputs.variant_of = variant_base_chunk(app, disc, chunk);
  const bool variant = inputs.variant_of.has_value();
  // For a disc that is not the current one this handle is empty, and scene_pack_set then leaves
  // out the serving packs and uses only those the scene names.
  const state::DiscHandle serving = handle && &*handle == &disc ? handle : state::DiscHandle{};
  // The pack step is a callback because moves and lifts are known only once the runner has matched
  // the stored moves to pieces. It refers to `app` and `disc`, so it may be used only while they
  // live.
  inputs.packs = [&app, &disc, serving, chunk, variant](const kit::SharedPieces& pieces,
                                                         const std::vector<cedit::ResolvedMove>& moves,
                                                         const std::vector<std::int16_t>& lifts,
                                                         const kit::Scene& scene) -> CommandResult<kit::PackRewrite> {
    auto packs = scene_pack_set(app, serving, chunk, variant, scene);
    if (!packs) return std::unexpected(std::move(packs.error()));
    return rewrite_scene_packs(app, disc, chunk, *packs, &pieces, moves, lifts, scene);
  };
  return kit::run_scene(std::move(inputs), overrides);
}

std::vector<core::project::SideFile> chunk_scene_side_files(const fs::path& project, std::uint32_t chunk,
                                                           const kit::Scene& scene, core::ByteSpan base) {
  // The same files save_chunk_scene writes, named below the project folder.
  const kit::ScenePaths paths = kit::chunk_scene_paths(fs::path(), chunk);
  std::vector<core::project::SideFile> side;
  // An empty scene has nothing to keep, so both files are listed without bytes, which asks for
  // their removal. The removal hook relies on this branch, which never looks at the project
  // folder.
  if (scene.empty()) {
    side.push_back({paths.scene, std::nullopt});
    side.push_back({paths.base, std::nullopt});
    return side;
  }
  // The base is the chunk as the scene's first run found it: kept while the
  // scene exists, written afresh when there is none yet.
  const auto there = [&](const fs::path& rel) {
    auto entry = core::platform::entry_beneath(project, rel);
    return !entry || entry->kind != core::platform::EntryKind::none;
  };
  // Either file missing means there is no whole scene, so the base is written again. A base left
  // behind without its scene is replaced, not reused.
  if (!there(paths.scene) || !there(paths.base)) {
    side.push_back({paths.base, std::make_shared<const Bytes>(base.begin(), base.end())});
  }
  const std::string text = kit::write_scene_json(scene);
  side.push_back({paths.scene, std::make_shared<const Bytes>(text.begin(), text.end())});
  return side;
}

// Turns a run into the files, scene and reply to stage, but stages nothing, so a caller can
// prepare several chunks first. `earlier` shows the interiors hook the commits already prepared.
CommandResult<ChunkCommit> prepare_chunk_commit(state::AppState& app, const state::EditLock& edit,
                                                world::WorldCache& cache, const core::fs::OpenDisc& disc,
                                                kit::ChunkRun run, std::span<const ChunkCommit> earlier) {
  KitInteriors interiors;
  if (const KitInteriorsHook hook = interiors_hook()) {
    // The hook must see the run whole, so it is called before any part of `run` is moved out. With
    // no hook set, `interiors` stays empty and the run is committed as it is.
    auto built = hook(app, edit, cache, disc, run.chunk, run, earlier);
    if (!built) return std::unexpected(std::move(built.error()));
    interiors = std::move(*built);
  }
  ChunkCommit commit;
  commit.chunk = run.chunk;
  commit.scene = interiors.scene ? std::move(*interiors.scene) : std::move(run.scene);
  // Set after the scene is chosen, since the hook may have supplied another, and before the bytes
  // are moved into `files` below. It is the mark the next run compares with the staged chunk.
  commit.scene.staged = kit::staged_chunk_digest(run.bytes);
  commit.base = std::move(run.base);

  cedit::ChunkEditReply& reply = commit.reply;
  reply.sizes = run.sizes;
  reply.placed = run.placed;
  reply.ground = run.ground;
  reply.sculpt = run.sculpt;
  reply.land = run.land;
  reply.pieces = run.pieces;
  reply.insides = std::move(interiors.insides);

  commit.files.push_back({chunk_file_id(run.chunk), std::move(run.bytes)});
  for (auto& [pack, bytes] : run.packs) {
    // The pack numbers go into the reply here, because only the run's `packs` tell which files are
    // written.
    if (reply.pieces) reply.pieces->packs.push_back(pack);
    commit.files.push_back({pack_file_id(pack), std::move(bytes)});
  }
  for (project::FileBytes& file : interiors.files) {
    // A file from the hook replaces one with the same id, so an id is staged once and the hook's
    // bytes win.
    auto same = std::ranges::find_if(commit.files, [&](const project::FileBytes& f) { return f.id == file.id; });
    if (same != commit.files.end()) {
      *same = std::move(file);
    } else {
      commit.files.push_back(std::move(file));
    }
  }
  return commit;
}

CommandResult<cedit::ChunkEditReply> commit_chunk_run(state::AppState& app, const state::EditLock& edit,
                                                      world::WorldCache& cache, const core::fs::OpenDisc& disc,
                                                      kit::ChunkRun run) {
  auto project = kit_project_dir(app);
  if (!project) return std::unexpected(std::move(project.error()));
  auto commit = prepare_chunk_commit(app, edit, cache, disc, std::move(run));
  if (!commit) return std::unexpected(std::move(commit.error()));
  // The scene lands in the same write as the chunk, or neither does.
  auto summary = project::stage_project_files(app, edit, std::move(commit->files),
                                              chunk_scene_side_files(*project, commit->chunk, commit->scene, commit->base),
                                              "editor");
  if (!summary) return std::unexpected(std::move(summary.error()));
  // The project summary exists only after staging, so it is the last part of the reply to be
  // filled.
  commit->reply.project = std::move(*summary);
  return std::move(commit->reply);
}

// Takes the edit lock for the whole of run and commit. A caller that already holds it must use the
// overload that accepts the lock.
CommandResult<cedit::ChunkEditReply> stage_chunk_kit(state::AppState& app, world::WorldCache& cache,
                                                     std::uint32_t chunk, const kit::SceneOverrides& changes) {
  const state::EditLock edit = app.lock_edits();
  return stage_chunk_kit(app, edit, cache, chunk, changes);
}

CommandResult<cedit::ChunkEditReply> stage_chunk_kit(state::AppState& app, const state::EditLock& edit,
                                                     world::WorldCache& cache, std::uint32_t chunk,
                                                     const kit::SceneOverrides& changes) {
  // The handle is held in a local so the disc stays open until the commit is done, even if the app
  // switches discs meanwhile.
  const state::DiscHandle disc = app.current_disc();
  if (!disc) return std::unexpected(kNoDisc);
  auto run = run_chunk_scene(app, edit, cache, *disc, chunk, changes);
  if (!run) return std::unexpected(std::move(run.error()));
  return commit_chunk_run(app, edit, cache, *disc, std::move(*run));
}

namespace {

// A stored placement as a base names it: a base placement without `ground`
// matches any ground (the page keeps none).
bool placements_match(const std::vector<cedit::ScenePlacement>& stored, const std::vector<cedit::ScenePlacement>& base) {
  // Length and order count as well: the same two placements in swapped order do not match.
  return std::ranges::equal(stored, base, [](const cedit::ScenePlacement& s, const cedit::ScenePlacement& b) {
    return s.id == b.id && s.prefab == b.prefab && s.col == b.col && s.row == b.row && s.rot == b.rot &&
           s.lift == b.lift && (!b.ground || s.ground == b.ground);
  });
}

// A map the chunk doesn't store matches a base that would clear it, as the
// runner clears a stored map for such a write.
template <typename Map, typename Clear>
bool map_matches(const std::optional<Map>& stored, const Map& base, Clear clear) {
  return stored ? *stored == base : clear(base);
}

// The chunk's stored scene (an empty one when none is stored).
CommandResult<kit::Scene> stored_scene(const fs::path& project, std::uint32_t chunk) {
  auto stored = kit::load_chunk_scene(project, chunk);
  if (!stored) return std::unexpected(std::move(stored.error()));
  // No scene is turned into an empty one, so a base with empty lists matches a chunk the kit has
  // not touched.
  return *stored ? (*stored)->scene : kit::Scene{};
}

// `what` brings its own verb, because the sentence goes on with "changed": "terrain has" gives
// "Chunk 20's terrain has changed since that edit".
core::CommandError changed_since(std::uint32_t chunk, std::string_view code, std::string_view what) {
  return core::CommandError{std::string(code),
                            fmt::format("Chunk {}'s {} changed since that edit, so it can't be taken back or made again "
                                        "without losing the later change.",
                                        chunk, what)};
}

}  // namespace

CommandResult<void> check_terrain_base(const fs::path& project, const cedit::TerrainWrite& write) {
  if (!write.base) return {};
  const cedit::TerrainBase& base = *write.base;
  // A part is compared only if the write changes it and the base records it. A write of sculpt
  // alone with a base that holds only land has nothing to compare and passes without reading the
  // store.
  if (!(write.sculpt && base.sculpt) && !(write.land && base.land) && !(write.placements && base.placements)) return {};
  auto scene = stored_scene(project, write.chunk);
  if (!scene) return std::unexpected(std::move(scene.error()));
  // Each line passes when its part is not compared or when it matches, so one mismatch is enough
  // to refuse the write.
  const bool same =
      (!write.sculpt || !base.sculpt ||
       map_matches(scene->sculpt, cedit::SculptMap{*base.sculpt}, [](const cedit::SculptMap& m) { return kit::sculpt_is_clear(m); })) &&
      (!write.land || !base.land ||
       map_matches(scene->land, *base.land, [](const cedit::LandMap& m) { return kit::land_is_clear(m); })) &&
      (!write.placements || !base.placements || placements_match(scene->placements, *base.placements));
  if (!same) return std::unexpected(changed_since(write.chunk, "TERRAIN_CHANGED", "terrain has"));
  return {};
}

CommandResult<cedit::ChunkEditReply> stage_chunk_kit(state::AppState& app, world::WorldCache& cache,
                                                     std::uint32_t chunk, const kit::SceneOverrides& changes,
                                                     const cedit::ChunkKitBase& base) {
  // The lock is taken before the base is compared and kept through the staging; otherwise another
  // edit could land between the check and the write and be lost.
  const state::EditLock edit = app.lock_edits();
  if (!app.current_disc()) return std::unexpected(kNoDisc);
  // As with terrain, a part takes part in the check only when both the change and the base have
  // it. Ground, heights and zones are not compared here.
  const bool placements = changes.placements && base.placements;
  const bool pieces = changes.pieces && base.pieces;
  const bool cuts = changes.cuts && base.cuts;
  if (placements || pieces || cuts) {
    auto project = kit_project_dir(app);
    if (!project) return std::unexpected(std::move(project.error()));
    auto scene = stored_scene(*project, chunk);
    if (!scene) return std::unexpected(std::move(scene.error()));
    if ((placements && !placements_match(scene->placements, *base.placements)) ||
        (pieces && scene->pieces != *base.pieces) || (cuts && scene->cuts != *base.cuts)) {
      return std::unexpected(changed_since(chunk, "KIT_CHANGED", "buildings and pieces have"));
    }
  }
  return stage_chunk_kit(app, edit, cache, chunk, changes);
}

namespace {

// When the file below the project was last written (nanoseconds since 1970),
// looked at without following a link.
std::optional<std::int64_t> kit_run_modified_ns(const fs::path& project, const fs::path& rel) {
  auto entry = core::platform::entry_beneath(project, rel);
  if (!entry || entry->kind != core::platform::EntryKind::file) return std::nullopt;
  return entry->modified_ns;
}

// Whether the store holds an object, written within two seconds of `at_ns`,
// whose bytes carry the kit's fingerprint `staged`: the bytes a scene stored
// at that time was built into were staged. The store is walked below the
// project without following a link.
bool kit_run_staged_near(const fs::path& project, const std::string& staged, std::int64_t at_ns) {
  // Two seconds in nanoseconds, both ends included: for a scene stored at second 10, objects
  // written from second 8 to second 12 are looked at.
  constexpr std::int64_t kNear = 2'000'000'000;
  const fs::path objects = "edits/objects";
  auto subs = core::platform::list_folder_beneath(project, objects);
  if (!subs) return false;
  // Objects lie two levels deep, in subfolders of the store. A subfolder that can't be listed is
  // passed over.
  for (const std::string& sub : *subs) {
    auto names = core::platform::list_folder_beneath(project, objects / sub);
    if (!names) continue;
    for (const std::string& name : *names) {
      const fs::path rel = objects / sub / name;
      const std::optional<std::int64_t> written = kit_run_modified_ns(project, rel);
      // The time is checked before the bytes are read, so only the few objects near that moment
      // are loaded and hashed.
      if (!written || *written < at_ns - kNear || *written > at_ns + kNear) continue;
      // No chunk is anywhere near this size: a larger object is some other file.
      auto bytes = core::platform::read_file_beneath(project, rel, std::uint64_t{16} << 20);
      if (bytes && kit::staged_chunk_digest(*bytes) == staged) return true;
    }
  }
  return false;
}

// Whether the scene of a chunk whose staged bytes are not the ones it last
// built was stored after the chunk's last staging: an editor stopped between
// storing the scene and staging its chunk left it so (earlier builds stored
// the scene first). A chunk another editor staged after the scene is not:
// its staging is later than the scene, and in the same second the bytes the
// scene was built into are in the store.
bool scene_outran_its_staging(state::AppState& app, const fs::path& project, std::uint32_t chunk,
                              const kit::Scene& scene) {
  const std::optional<std::int64_t> scene_ns = kit_run_modified_ns(project, kit::chunk_scene_paths({}, chunk).scene);
  // Without a file time or a digest there is nothing to judge by, and the answer is no, which
  // leaves the chunk alone.
  if (!scene_ns || !scene.staged) return false;
  // Cut down to whole seconds to be formatted like the manifest's times. Two events in one second
  // then look equal, which is why the last step below searches the store.
  const std::optional<std::int64_t> scene_s = *scene_ns / 1'000'000'000;
  std::optional<std::string> staged_at;
  {
    // The project lock is held only while the time is copied out, not during the walk through the
    // store.
    auto slot = app.project().lock();
    if (!*slot) return false;
    const auto& entries = (*slot)->manifest.entries;
    if (const auto entry = entries.find(chunk_file_id(chunk)); entry != entries.end()) {
      staged_at = entry->second.modified;
    }
  }
  // No staging of the chunk at all: the scene's first edit never landed.
  if (!staged_at) return true;
  const std::string scene_at = core::disc::format_utc_iso8601(*scene_s);
  // Both are UTC times in one fixed-width form, so comparing text compares time: 10:00:09 sorts
  // after 10:00:08. A later scene means that its chunk was never staged.
  if (scene_at != *staged_at) return scene_at > *staged_at;
  // Same second: if the bytes built from the scene are in the store, they were staged and
  // something else replaced them later, so no repair. If they are not there, the edit stopped
  // before staging.
  return !kit_run_staged_near(project, *scene.staged, *scene_ns);
}

}  // namespace

// Goes through the stored scenes and finishes the edits that stopped halfway. Without a project or
// a disc it does nothing, and a chunk that fails is reported on stderr while the rest still get
// their turn.
void repair_kit_scenes(state::AppState& app, const state::EditLock& edit) {
  auto project = kit_project_dir(app);
  const state::DiscHandle disc = app.current_disc();
  if (!project || !disc) return;
  world::WorldCache cache;
  for (const std::uint32_t chunk : kit::stored_scene_chunks(*project)) {
    auto stored = kit::load_chunk_scene(*project, chunk);
    if (!stored || !*stored) continue;
    auto current = app.read_file_overlay_first(*disc, chunk_file_id(chunk));
    // A chunk that still matches its scene's digest needs no repair. This cheap test comes first,
    // so the store is searched only for chunks that differ.
    if (!current || !kit::chunk_changed_since_run((*stored)->scene, *current)) continue;
    if (!scene_outran_its_staging(app, *project, chunk, (*stored)->scene)) continue;
    // The scene holds the kit's work: the chunk is built from it again and
    // staged with it, as the stopped edit would have.
    auto run = run_chunk_scene(app, edit, cache, *disc, chunk, {}, nullptr, nullptr, true);
    if (!run) {
      fmt::print(stderr, "kit scene of chunk {} not repaired: {}\n", chunk, run.error().message);
      continue;
    }
    if (auto done = commit_chunk_run(app, edit, cache, *disc, std::move(*run)); !done) {
      fmt::print(stderr, "kit scene of chunk {} not repaired: {}\n", chunk, done.error().message);
    }
  }
}

// Connects this code to two sets of hooks: the seam that world edits use to paint a chunk with a
// scene, and the project's hooks for revert, removal and repair.
void install_kit_run_hooks() {
  edits::ChunkKitSeam seam;
  seam.has_scene = [](state::AppState& app, std::uint32_t chunk) {
    auto project = kit_project_dir(app);
    return project && kit::chunk_scene_exists(*project, chunk);
  };
  // Paint on a chunk with a scene has to go through the scene, or the next run from the base would
  // drop it. The files are returned, not staged, so the caller can put them in its own write.
  seam.paint = [](state::AppState& app, const state::EditLock& edit, const core::fs::OpenDisc& disc,
                  world::WorldCache& cache, std::uint32_t chunk, std::span<const cedit::CellWrite> heights,
                  std::span<const cedit::CellWrite> zones) -> CommandResult<edits::KitPaint> {
    kit::SceneOverrides overrides;
    overrides.heights = cell_values(heights);
    overrides.zones = cell_values(zones);
    auto run = run_chunk_scene(app, edit, cache, disc, chunk, overrides);
    if (!run) return std::unexpected(std::move(run.error()));
    auto project = kit_project_dir(app);
    if (!project) return std::unexpected(std::move(project.error()));
    edits::KitPaint paint;
    paint.sizes = run->sizes;
    paint.heights = run->heights;
    kit::Scene scene = run->scene;
    // The digest is set here as well because paint does not pass through prepare_chunk_commit.
    // Without it the next kit run would take the painted chunk for another editor's work and
    // refuse.
    scene.staged = kit::staged_chunk_digest(run->bytes);
    paint.files.push_back({chunk_file_id(chunk), run->bytes});
    paint.side = chunk_scene_side_files(*project, chunk, scene, run->base);
    return paint;
  };
  edits::set_chunk_kit_seam(std::move(seam));

  // Starts from the hooks already set and changes four of them, so the others keep their values.
  project::ProjectAreaHooks hooks = project::project_area_hooks();
  hooks.restage_chunk_scene = [](state::AppState& app, const state::EditLock&, const core::fs::OpenDisc& disc,
                                 std::uint32_t chunk) -> CommandResult<std::vector<project::FileBytes>> {
    std::vector<project::FileBytes> files;
    auto project = kit_project_dir(app);
    // Without a project there is nothing to put back, which is an empty list and not an error.
    if (!project) return files;
    auto stored = kit::load_chunk_scene(*project, chunk);
    if (!stored) return std::unexpected(std::move(stored.error()));
    if (!*stored) return files;
    std::set<std::uint32_t> packs;
    for (const kit::Carried& c : (*stored)->scene.carried) packs.insert(c.pack);
    for (const kit::Taken& t : (*stored)->scene.taken) packs.insert(t.pack);
    // Rewritten with no pieces and no moves, so carried actors return to their places and taken
    // ones come back. Only packs the scene names are touched, as no other pack was changed by it.
    auto rewritten = rewrite_scene_packs(app, disc, chunk, packs, nullptr, {}, {}, (*stored)->scene);
    if (!rewritten) return std::unexpected(std::move(rewritten.error()));
    for (auto& [pack, bytes] : rewritten->packs) files.push_back({pack_file_id(pack), std::move(bytes)});
    return files;
  };
  hooks.remove_chunk_scene = [](state::AppState& app, std::uint32_t chunk) {
    if (auto project = kit_project_dir(app)) kit::remove_chunk_scene(*project, chunk);
  };
  hooks.chunk_scene_removal = [](std::uint32_t chunk) {
    // Passing an empty scene selects the branch that lists both scene files for removal.
    return chunk_scene_side_files({}, chunk, kit::Scene{}, {});
  };
  hooks.repair_kit_scenes = &repair_kit_scenes;
  project::set_project_area_hooks(std::move(hooks));
}

void register_kit_run_commands(dispatch::CommandTable& table) {
  using dispatch::arg;
  using dispatch::CallContext;
  // The parameters after the call context are filled in order from the list below the lambda, so
  // the two must be kept in step.
  table.add_inline(
      "edits_chunk_kit",
      [](CallContext&, state::AppState& app, world::WorldCache& cache, std::uint32_t chunk,
         std::vector<cedit::ScenePlacement> placements, std::vector<cedit::CellWrite> heights,
         std::vector<cedit::CellWrite> zones, std::optional<cedit::GroundMap> ground,
         std::optional<std::vector<cedit::PieceMove>> pieces, std::optional<std::vector<cedit::Cut>> cuts,
         std::optional<cedit::ChunkKitBase> base) {
        kit::SceneOverrides changes;
        // Placements, heights and zones are set on every call, even when empty, so an empty
        // placement list clears the stored ones. Ground, pieces and cuts that the caller leaves
        // out stay unset.
        changes.placements = std::move(placements);
        changes.ground = std::move(ground);
        changes.heights = cell_values(heights);
        changes.zones = cell_values(zones);
        changes.pieces = std::move(pieces);
        changes.cuts = std::move(cuts);
        // Without a base a default one is used, in which no part is recorded, so the edit goes
        // ahead with no comparison.
        return stage_chunk_kit(app, cache, chunk, changes, base.value_or(cedit::ChunkKitBase{}));
      },
      dispatch::state<state::AppState>("state"), dispatch::state<world::WorldCache>("cache"),
      arg<std::uint32_t>("chunk"), arg<std::vector<cedit::ScenePlacement>>("placements"),
      arg<std::vector<cedit::CellWrite>>("heights"), arg<std::vector<cedit::CellWrite>>("zones"),
      arg<std::optional<cedit::GroundMap>>("ground"), arg<std::optional<std::vector<cedit::PieceMove>>>("pieces"),
      arg<std::optional<std::vector<cedit::Cut>>>("cuts"), arg<std::optional<cedit::ChunkKitBase>>("base"));
  // The stored placements, ground, heights and zones stay as they are.
  table.add_inline(
      "edits_chunk_pieces",
      [](CallContext&, state::AppState& app, world::WorldCache& cache, std::uint32_t chunk,
         std::vector<cedit::PieceMove> pieces, std::optional<std::vector<cedit::Cut>> cuts) {
        kit::SceneOverrides changes;
        changes.pieces = std::move(pieces);
        changes.cuts = std::move(cuts);
        // This command has no base argument and uses the overload that does not compare the stored
        // scene first.
        return stage_chunk_kit(app, cache, chunk, changes);
      },
      dispatch::state<state::AppState>("state"), dispatch::state<world::WorldCache>("cache"),
      arg<std::uint32_t>("chunk"), arg<std::vector<cedit::PieceMove>>("pieces"),
      arg<std::optional<std::vector<cedit::Cut>>>("cuts"));
  table.add_inline(
      "edits_terrain",
      [](CallContext&, state::AppState& app, world::WorldCache& cache, std::vector<cedit::TerrainWrite> writes) {
        return edits_terrain(app, cache, writes);
      },
      dispatch::state<state::AppState>("state"), dispatch::state<world::WorldCache>("cache"),
      arg<std::vector<cedit::TerrainWrite>>("writes"));
  register_kit_piece_commands(table);
  register_kit_group_commands(table);
  register_kit_view_commands(table);
  // Registering the commands also installs the hooks; code that needs the hooks without a command
  // table, such as a test, calls this function itself.
  install_kit_run_hooks();
}

}  // namespace tw::editor::commands
