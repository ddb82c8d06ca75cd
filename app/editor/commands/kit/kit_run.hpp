#pragma once
// One edit of a chunk through its kit scene: the scene and base read, the
// caller's changes applied and the chunk rebuilt (tw-core/kit/runner.hpp),
// every file of the edit computed, then one staging, and only after it
// succeeded the scene and base files stored. An error before the staging
// changes nothing.
//
// The whole edit holds the project's edit lock from its first read to the
// store, so two edits of one chunk run one after the other and each builds
// on the scene the other stored. A chunk whose file changed since the
// scene's last run (another editor staged it) is refused with SCENE_STALE,
// naming the chunk, rather than rebuilt over those bytes.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "editor/dispatch/command_table.hpp"
#include "editor/project/project_store.hpp"
#include "editor/state/app_state.hpp"
#include "tw-core/edit/area/area_requests.hpp"
#include "tw-core/edit/area/edit_replies.hpp"
#include "tw-core/error/core_error.hpp"
#include "tw-core/fs/open_disc.hpp"
#include "tw-core/kit/runner.hpp"

namespace tw::editor::world {
class WorldCache;
}

namespace tw::editor::commands {

// What the house interiors add to an edit: their files, staged with the
// chunk (a file of the chunk's own taking its place), the scene as they
// leave it and their report.
struct KitInteriors {
  std::vector<project::FileBytes> files;
  std::optional<core::kit::Scene> scene;  // none: the run's scene as it is
  std::vector<core::edit::InsideReport> insides;
};

// What committing a run stages and stores: the chunk, its packs and the
// interiors' files, and the scene (with the staged chunk's fingerprint) and
// base to store; the reply without the project.
struct ChunkCommit {
  std::uint32_t chunk = 0;
  std::vector<project::FileBytes> files;
  core::kit::Scene scene;
  core::Bytes base;
  core::edit::ChunkEditReply reply;
};

// The interiors of one run, given the commits prepared before it for the
// same staging (an edit that rebuilds several chunks), whose files and
// scenes they see as staged and stored.
using KitInteriorsHook = std::function<core::CommandResult<KitInteriors>(
    state::AppState&, const state::EditLock&, world::WorldCache&, const core::fs::OpenDisc&, std::uint32_t chunk,
    const core::kit::ChunkRun&, std::span<const ChunkCommit> earlier)>;
void set_kit_interiors_hook(KitInteriorsHook hook);

// The land maps of the chunks a terrain edit rebuilds together: the land
// step reads a neighbour's from here before its stored scene.
using BatchLands = std::map<std::uint32_t, core::edit::LandMap>;

// Prefabs a run takes in place of the project's stored records of those ids
// (a save rebuilds the chunks with the prefab it is about to store).
using PrefabOverrides = std::map<std::string, core::kit::Prefab>;

// The chunk rebuilt through its scene with the changes; stages nothing.
// CHUNK_RANGE, NO_PROJECT, SCENE_STALE (unless `over_stale`: the repair of
// a scene a stopped editor left ahead of its chunk), the store's, the disc's
// and the runner's errors.
core::CommandResult<core::kit::ChunkRun> run_chunk_scene(state::AppState& app, const state::EditLock& edit,
                                                         world::WorldCache& cache, const core::fs::OpenDisc& disc,
                                                         std::uint32_t chunk,
                                                         const core::kit::SceneOverrides& overrides,
                                                         const BatchLands* batch = nullptr,
                                                         const PrefabOverrides* prefabs = nullptr,
                                                         bool over_stale = false);

// Run as the project opens: a chunk whose kit scene was stored after the
// chunk's last staging and no longer matches it (an editor stopped between
// the two, as earlier builds stored the scene first) is rebuilt from the
// scene and staged with it, so the kit's work stays and its edits go on.
// A chunk another editor staged after its scene is left to SCENE_STALE.
// Failures are told on stderr and leave the chunk as it was.
void repair_kit_scenes(state::AppState& app, const state::EditLock& edit);

// A run's commit with the interiors' part (a run after `earlier` in one
// staging); reads only. The interiors' errors are the answer.
core::CommandResult<ChunkCommit> prepare_chunk_commit(state::AppState& app, const state::EditLock& edit,
                                                      world::WorldCache& cache, const core::fs::OpenDisc& disc,
                                                      core::kit::ChunkRun run,
                                                      std::span<const ChunkCommit> earlier = {});
// The files storing a chunk's scene and base writes, as side files of the
// staging of the chunk (the base only when the scene is new; both removed
// for an empty scene).
std::vector<core::project::SideFile> chunk_scene_side_files(const std::filesystem::path& project, std::uint32_t chunk,
                                                            const core::kit::Scene& scene, core::ByteSpan base);

// A run's chunk and interiors' files staged in one write with its scene and
// base (holding the staged chunk's fingerprint), as the last step.
core::CommandResult<core::edit::ChunkEditReply> commit_chunk_run(state::AppState& app, const state::EditLock& edit,
                                                                 world::WorldCache& cache,
                                                                 const core::fs::OpenDisc& disc,
                                                                 core::kit::ChunkRun run);

// The whole edit under the edit lock (NO_DISC without a disc): the run, the
// chunk, the event packs the piece moves changed and the interiors' files
// staged in one write, then the scene stored.
core::CommandResult<core::edit::ChunkEditReply> stage_chunk_kit(state::AppState& app, world::WorldCache& cache,
                                                                std::uint32_t chunk,
                                                                const core::kit::SceneOverrides& changes);
// The same under the caller's edit lock, for a caller that reads the scene
// first and builds its changes on what it read.
core::CommandResult<core::edit::ChunkEditReply> stage_chunk_kit(state::AppState& app, const state::EditLock& edit,
                                                                world::WorldCache& cache, std::uint32_t chunk,
                                                                const core::kit::SceneOverrides& changes);

// The same only while the chunk's stored placements, piece moves and cuts
// are as `base` holds them, for each that both the changes and the base
// name (KIT_CHANGED, nothing staged).
core::CommandResult<core::edit::ChunkEditReply> stage_chunk_kit(state::AppState& app, world::WorldCache& cache,
                                                                std::uint32_t chunk,
                                                                const core::kit::SceneOverrides& changes,
                                                                const core::edit::ChunkKitBase& base);

// Whether each part the write names of its chunk's stored scene is as its
// base holds it (TERRAIN_CHANGED for the first that isn't). Read under the
// caller's edit lock, before anything of the edit is read.
core::CommandResult<void> check_terrain_base(const std::filesystem::path& project,
                                             const core::edit::TerrainWrite& write);

// The retail chunk that `chunk` is a variant of in the project's executable;
// none when it isn't one or the executable can't be read.
std::optional<std::uint32_t> variant_base_chunk(state::AppState& app, const core::fs::OpenDisc& disc,
                                                std::uint32_t chunk);

// The event packs that serve the chunk in any combination of the story flags
// 230, 186 and 247, ascending.
core::CommandResult<std::set<std::uint32_t>> packs_serving_chunk(state::AppState& app, const state::DiscHandle& disc,
                                                                 std::uint32_t chunk);

// The packs brought in line with piece moves (none: as if the chunk had no
// piece moves): those whose bytes change, ascending, and the scene's new
// carried and taken lists. A pack that can't be read, or whose added
// characters can't be taken out, is left alone.
core::CommandResult<core::kit::PackRewrite> rewrite_scene_packs(state::AppState& app, const core::fs::OpenDisc& disc,
                                                                std::uint32_t chunk,
                                                                const std::set<std::uint32_t>& packs,
                                                                const core::kit::SharedPieces* pieces,
                                                                const std::vector<core::edit::ResolvedMove>& moves,
                                                                const std::vector<std::int16_t>& lifts,
                                                                const core::kit::Scene& scene);

// Lends the area edits the kit's scene check and rebuild, and the project's
// revert the chunk's packs without its piece moves and the removal of its
// scene files.
void install_kit_run_hooks();

// One terrain edit: the writes' chunks and their neighbours with land run
// from their stored scenes, the dock table and the world map pictures
// brought along, everything staged in one write. NO_DISC, NO_PROJECT,
// DOCK_TAKEN, "Chunk N: …" for a failed run.
core::CommandResult<core::edit::TerrainReply> edits_terrain(state::AppState& app, world::WorldCache& cache,
                                                            const std::vector<core::edit::TerrainWrite>& writes);
// The chunks that touch an overworld chunk at its edges and corners, ascending.
std::set<std::uint32_t> overworld_neighbours(std::uint32_t chunk);

void register_kit_run_commands(dispatch::CommandTable& table);

}  // namespace tw::editor::commands
