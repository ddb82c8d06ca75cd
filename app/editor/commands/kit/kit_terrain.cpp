// Terrain edits over several chunks: sculpt and land maps and the placements
// that painting land brings, the neighbours whose land meets the painted
// chunks, the dock table and the world map pictures, in one staging.

#include <algorithm>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "editor/commands/common/errors.hpp"
#include "editor/commands/kit/kit.hpp"
#include "editor/commands/kit/kit_run.hpp"
#include "tw-core/edit/area/docks.hpp"
#include "tw-core/edit/area/land_map.hpp"
#include "tw-core/edit/area/world_map_redraw.hpp"
#include "tw-core/fs/read_file.hpp"
#include "tw-core/kit/scene_store.hpp"

namespace tw::editor::commands {

namespace {

namespace fs = std::filesystem;
namespace kit = core::kit;
namespace cedit = core::edit;
using core::Bytes;
using core::CommandResult;

// The world map pictures with their row stride and first row's offset.
struct MapPicture {
  const char* id;
  std::uint32_t stride;
  std::uint32_t offset;
};
// Row r of a picture begins at offset + r * stride: in sys/2, row 0 is at 128 and row 3 at 128 + 3
// * 256 = 896.
constexpr MapPicture kMapPictures[] = {{"sys/16", 128, 0}, {"sys/17", 128, 0}, {"sys/18", 128, 0}, {"sys/2", 256, 128}};

// Two runs of one chunk, as two writes for it bring, count once here.
std::set<std::uint32_t> run_chunks(const std::vector<kit::ChunkRun>& runs) {
  std::set<std::uint32_t> chunks;
  for (const kit::ChunkRun& run : runs) chunks.insert(run.chunk);
  return chunks;
}

// The land maps of the stored scenes of chunks the runs don't rebuild.
CommandResult<std::map<std::uint32_t, cedit::LandMap>> stored_lands(const fs::path& project,
                                                                    const std::set<std::uint32_t>& skip) {
  std::map<std::uint32_t, cedit::LandMap> lands;
  // A chunk whose scene has no land gets no entry, so a missing key means "no land". A scene that
  // fails to load ends the whole edit, since a table or picture built without it would drop its
  // docks and land.
  for (const std::uint32_t chunk : kit::stored_scene_chunks(project)) {
    if (skip.contains(chunk)) continue;
    auto stored = kit::load_chunk_scene(project, chunk);
    if (!stored) return std::unexpected(std::move(stored.error()));
    if (*stored && (*stored)->scene.land) lands.emplace(chunk, std::move(*(*stored)->scene.land));
  }
  return lands;
}

// The dock table with every painted dock of the project; none when it stays
// as the project has it. DOCK_TAKEN when two docks claim one slot.
CommandResult<std::optional<Bytes>> rebuild_dock_table(state::AppState& app, const core::fs::OpenDisc& disc,
                                                       const fs::path& project,
                                                       const std::vector<kit::ChunkRun>& runs) {
  // Docks of the runs go in before the stored ones, so the DOCK_TAKEN message names a chunk being
  // rebuilt first.
  std::vector<std::pair<std::uint32_t, cedit::Dock>> docks;
  for (const kit::ChunkRun& run : runs) {
    if (!run.scene.land) continue;
    for (const cedit::Dock& dock : run.scene.land->docks) docks.emplace_back(run.chunk, dock);
  }
  // Chunks with a run are left out because their stored scene is about to be replaced. Otherwise
  // repainting chunk 0 with the dock it already has would count that dock twice and be refused.
  auto stored = stored_lands(project, run_chunks(runs));
  if (!stored) return std::unexpected(std::move(stored.error()));
  for (const auto& [chunk, land] : *stored) {
    for (const cedit::Dock& dock : land.docks) docks.emplace_back(chunk, dock);
  }
  // Slots are 0 and 1 in the data but 1 and 2 in the message: slot 0 painted on chunk 1 while
  // chunk 0 stores it gives "Dock 1 is on chunks 1 and 0".
  for (const std::uint8_t slot : {0, 1}) {
    std::vector<std::uint32_t> chunks;
    for (const auto& [chunk, dock] : docks) {
      if (dock.slot == slot) chunks.push_back(chunk);
    }
    if (chunks.size() >= 2) {
      return std::unexpected(core::CommandError{
          "DOCK_TAKEN", fmt::format("Dock {} is on chunks {} and {}: a project has one of each.", slot + 1,
                                    chunks[0], chunks[1])});
    }
  }
  auto retail = core::fs::read_disc_file(disc, "ovr/2");
  if (!retail) return std::unexpected(std::move(retail.error()));
  auto current = app.read_file_overlay_first(disc, "ovr/2");
  if (!current) return std::unexpected(std::move(current.error()));
  std::vector<cedit::Dock> gathered;
  for (const auto& [chunk, dock] : docks) gathered.push_back(dock);
  auto table = cedit::add_docks(*retail, *current, gathered);
  if (!table) return std::unexpected(core::to_command_error(std::move(table.error())));
  // A table equal to the current one is answered as empty, so ovr/2 isn't staged for an edit that
  // moves no dock.
  if (*table == *current) return std::optional<Bytes>{};
  return std::optional<Bytes>{std::move(*table)};
}

// The world map pictures whose land changes, redrawn from the disc's.
CommandResult<std::vector<project::FileBytes>> redraw_world_map_files(state::AppState& app,
                                                                      const core::fs::OpenDisc& disc,
                                                                      const fs::path& project,
                                                                      const std::vector<kit::ChunkRun>& runs) {
  // Stored lands with the runs' lands laid over them give the project's land as it will be once
  // this edit is staged. With two runs of one chunk the later one counts.
  auto lands = stored_lands(project, run_chunks(runs));
  if (!lands) return std::unexpected(std::move(lands.error()));
  for (const kit::ChunkRun& run : runs) {
    if (run.scene.land) {
      (*lands)[run.chunk] = *run.scene.land;
    } else {
      // The stored lands already leave this chunk out, so the erase matters only when an earlier
      // run of the same chunk put land in.
      lands->erase(run.chunk);
    }
  }
  // The pointers reach into `lands`, which must stay unchanged while pictures are drawn. Null
  // stands for a chunk without land.
  const cedit::LandMapLookup lookup = [&](std::uint32_t chunk) -> const cedit::LandMap* {
    const auto found = lands->find(chunk);
    return found == lands->end() ? nullptr : &found->second;
  };
  std::vector<project::FileBytes> files;
  for (const MapPicture& picture : kMapPictures) {
    auto retail = core::fs::read_disc_file(disc, picture.id);
    auto current = app.read_file_overlay_first(disc, picture.id);
    // A picture that can't be read is passed over and the edit goes on without it, unlike the dock
    // table, where a failed read ends the edit.
    if (!retail || !current) continue;
    // Drawing starts from the disc's picture, not the current one, so the result follows from the
    // lands alone and earlier redraws don't pile up.
    auto drawn = cedit::redraw_world_map_picture(*retail, picture.stride, picture.offset, lookup);
    if (!drawn) return std::unexpected(core::to_command_error(std::move(drawn.error())));
    if (*drawn != *current) files.push_back({picture.id, std::move(*drawn)});
  }
  return files;
}

// Keeps the error's code but puts the chunk in front of its message, as one edit runs several
// chunks and the caller must know which was refused.
CommandResult<kit::ChunkRun> batch_run(state::AppState& app, const state::EditLock& edit, world::WorldCache& cache,
                                       const core::fs::OpenDisc& disc, std::uint32_t chunk,
                                       const kit::SceneOverrides& overrides, const BatchLands& batch) {
  auto run = run_chunk_scene(app, edit, cache, disc, chunk, overrides, &batch);
  if (!run) {
    return std::unexpected(core::CommandError{run.error().code, fmt::format("Chunk {}: {}", chunk, run.error().message)});
  }
  return run;
}

}  // namespace

// Walks the ring of tiles just outside the 32 by 32 grid, from -1 to 32 on each side, and collects
// the chunk each one falls on. Corners are met twice, which the set absorbs. A chunk off the
// overworld grid, such as 400, has no neighbours.
std::set<std::uint32_t> overworld_neighbours(std::uint32_t chunk) {
  std::set<std::uint32_t> out;
  for (int t = -1; t <= 32; ++t) {
    for (const auto [col, row] : {std::pair{-1, t}, std::pair{32, t}, std::pair{t, -1}, std::pair{t, 32}}) {
      if (const auto step = cedit::overworld_step_chunk(chunk, col, row)) out.insert(step->chunk);
    }
  }
  return out;
}

// Checks, runs and prepares everything in memory first; the project is written only by the one
// staging at the end, so each earlier error return leaves it as it was.
CommandResult<cedit::TerrainReply> edits_terrain(state::AppState& app, world::WorldCache& cache,
                                                 const std::vector<cedit::TerrainWrite>& writes) {
  // Held until return, so the base checks and the scenes read below still hold when the result is
  // staged. Of two edits sent at once, the second starts from what the first stored.
  const state::EditLock edit = app.lock_edits();
  const state::DiscHandle disc = app.current_disc();
  if (!disc) return std::unexpected(kNoDisc);
  auto project = kit_project_dir(app);
  if (!project) return std::unexpected(std::move(project.error()));

  // A part another hand wrote since the writer's base is never written over.
  for (const cedit::TerrainWrite& write : writes) {
    if (auto same = check_terrain_base(*project, write); !same) return std::unexpected(std::move(same.error()));
  }

  std::set<std::uint32_t> named;
  BatchLands batch;
  for (const cedit::TerrainWrite& write : writes) {
    named.insert(write.chunk);
    // The stored scenes don't hold the new land until the staging, so each run is handed the whole
    // batch. A later write's land for the same chunk replaces an earlier one's.
    if (write.land) batch[write.chunk] = *write.land;
  }
  std::set<std::uint32_t> neighbours;
  for (const std::uint32_t chunk : named) {
    for (const std::uint32_t next : overworld_neighbours(chunk)) {
      if (named.contains(next) || neighbours.contains(next)) continue;
      auto stored = kit::load_chunk_scene(*project, next);
      if (!stored) return std::unexpected(std::move(stored.error()));
      // Only neighbours with stored land are rebuilt: painting chunk 1 beside a chunk 0 with land
      // runs 1, then 0.
      if (*stored && (*stored)->scene.land) neighbours.insert(next);
    }
  }

  // Every run starts from the scenes as they are stored now.
  std::vector<kit::ChunkRun> runs;
  for (const cedit::TerrainWrite& write : writes) {
    kit::SceneOverrides overrides;
    overrides.placements = write.placements;
    if (write.sculpt) overrides.sculpt = cedit::SculptMap{*write.sculpt};
    overrides.land = write.land;
    auto run = batch_run(app, edit, cache, *disc, write.chunk, overrides, batch);
    if (!run) return std::unexpected(std::move(run.error()));
    runs.push_back(std::move(*run));
  }
  for (const std::uint32_t chunk : neighbours) {
    // No overrides: the neighbour keeps its own stored scene, and the batch brings in what changed
    // beside it.
    auto run = batch_run(app, edit, cache, *disc, chunk, {}, batch);
    if (!run) return std::unexpected(std::move(run.error()));
    runs.push_back(std::move(*run));
  }

  std::optional<Bytes> docks;
  std::vector<project::FileBytes> pictures;
  // With no writes there are no runs, and skipping both rebuilds keeps an empty call from staging
  // anything.
  if (!writes.empty()) {
    auto table = rebuild_dock_table(app, *disc, *project, runs);
    if (!table) return std::unexpected(std::move(table.error()));
    docks = std::move(*table);
    auto drawn = redraw_world_map_files(app, *disc, *project, runs);
    if (!drawn) return std::unexpected(std::move(drawn.error()));
    pictures = std::move(*drawn);
  }

  // Every file first, a later run's copy of a file replacing an earlier one's.
  cedit::TerrainReply reply;
  std::vector<ChunkCommit> commits;
  for (kit::ChunkRun& run : runs) {
    // Copied out before the run is moved into its commit on the next line.
    cedit::ChunkTerrainReport report{run.chunk, run.sizes, run.sculpt, run.land};
    // Gets the commits prepared so far, so the order of the runs matters here.
    auto commit = prepare_chunk_commit(app, edit, cache, *disc, std::move(run), commits);
    if (!commit) return std::unexpected(std::move(commit.error()));
    commits.push_back(std::move(*commit));
    reply.chunks.push_back(std::move(report));
  }
  std::vector<project::FileBytes> files;
  auto add_file = [&files](project::FileBytes file) {
    auto same = std::ranges::find_if(files, [&](const project::FileBytes& f) { return f.id == file.id; });
    if (same != files.end()) files.erase(same);
    files.push_back(std::move(file));
  };
  for (ChunkCommit& commit : commits) {
    for (project::FileBytes& file : commit.files) add_file(std::move(file));
  }
  // Added after the commits' files, so the table and pictures made from all the runs win over a
  // commit's copy with the same id.
  if (docks) add_file({"ovr/2", std::move(*docks)});
  for (project::FileBytes& picture : pictures) add_file(std::move(picture));
  // The reply still carries the chunk reports, with `project` left unset.
  if (files.empty()) return reply;

  // The scenes land in the same write as the files.
  std::vector<core::project::SideFile> side;
  // Follows the order of the commits: with two writes for one chunk, the later scene is the one
  // that ends up stored.
  for (const ChunkCommit& commit : commits) {
    std::ranges::move(chunk_scene_side_files(*project, commit.chunk, commit.scene, commit.base),
                      std::back_inserter(side));
  }
  // One call makes one manifest revision for the whole edit, and a staging that fails puts the
  // stored scenes back.
  auto summary = project::stage_project_files(app, edit, std::move(files), std::move(side), "editor");
  if (!summary) return std::unexpected(std::move(summary.error()));
  reply.project = std::move(*summary);
  return reply;
}

}  // namespace tw::editor::commands
