#pragma once
// The kit's rebuild of one chunk: its stored scene with the caller's changes
// applied, rebuilt from the chunk's base bytes (ground, land, sculpt, placed
// prefabs, walk heights and zones), encoded and measured. A run reads what
// its caller hands it and writes nothing; the caller stages the answer.
//
// Given the same scene, base, retail chunk, prefabs and video memory a run
// answers the same bytes.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tw-core/bytes/bytes.hpp"
#include "tw-core/edit/area/chunk_model.hpp"
#include "tw-core/edit/area/ground_map.hpp"
#include "tw-core/edit/area/land_map.hpp"
#include "tw-core/edit/area/pieces_types.hpp"
#include "tw-core/edit/area/sculpt.hpp"
#include "tw-core/error/core_error.hpp"
#include "tw-core/kit/place.hpp"
#include "tw-core/kit/prefab.hpp"
#include "tw-core/kit/scene.hpp"
#include "tw-core/vram/vram.hpp"

namespace tw::core::kit {

using CellValue = std::pair<std::uint32_t, std::int32_t>;

// What a caller changes in the stored scene before the rebuild.
struct SceneOverrides {
  std::optional<std::vector<ScenePlacement>> placements;  // replaces the placements whole
  std::optional<GroundMap> ground;                        // no tiles clears the ground map
  std::optional<SculptMap> sculpt;                        // all points 0 clears the sculpt map
  std::optional<LandMap> land;                            // no painted tile clears the land map
  std::vector<CellValue> heights;                         // merged in order, later pairs win
  std::vector<CellValue> zones;
  // Replace the scene's piece moves (without those that both delete and
  // copy, or change nothing) and its cut boxes; a list that isn't empty is
  // refused for a new area (UNBAKE_NEW_AREA) or an interior (UNBAKE_INTERIOR).
  std::optional<std::vector<PieceMove>> pieces;
  std::optional<std::vector<Cut>> cuts;
};

// A chunk's baked mesh split into pieces for a list of cut boxes, with each
// piece's fingerprint; shared and read only once made.
struct SharedPieces {
  edit::PieceSplit split;
  std::vector<Fingerprint> records;
};
// The pieces of the chunk for its base bytes and cuts, split at most once
// for equal inputs while they are among the 8 most recently asked for.
std::shared_ptr<const SharedPieces> cached_chunk_pieces(std::uint32_t chunk, ByteSpan base,
                                                        const edit::ChunkModel& model, const std::vector<Cut>& cuts);

// The default split of a model, for the sculpt step, made at most once for
// equal encoded bytes while among the 8 most recently asked for; the
// encoder's error when the model doesn't encode.
CommandResult<std::shared_ptr<const edit::PieceSplit>> cached_chunk_split(const edit::ChunkModel& model);

// What the piece moves did to the chunk's event packs: the packs with new
// bytes (ascending) and the scene's new carried and taken lists.
struct PackRewrite {
  std::vector<std::pair<std::uint32_t, Bytes>> packs;
  std::vector<Carried> carried;
  std::vector<Taken> taken;
};
using PackRewriter = std::function<CommandResult<PackRewrite>(
    const SharedPieces& pieces, const std::vector<edit::ResolvedMove>& moves, const std::vector<std::int16_t>& lifts,
    const Scene& scene)>;

// Everything a run reads, gathered by its caller.
struct RunInputs {
  std::uint32_t chunk = 0;
  Scene scene;     // the stored scene, or the empty one
  Bytes base;      // the stored base, or the chunk file as the project has it
  Bytes retail;    // the disc's chunk (zeros for a new area past the disc's end)
  // The project's prefab of that id (PREFAB_MISSING, PREFAB_BAD, ...); needed
  // when the scene places anything.
  std::function<CommandResult<Prefab>(const std::string&)> prefab;
  // Video memory the chunk is shown in; none places into the chunk's own page only.
  std::shared_ptr<const vram::Vram> vram;
  // Ground tiles of the neighbouring chunks for the land step; empty counts
  // every neighbour as open water.
  edit::LandNeighbourLookup neighbour;
  // The retail chunk this one is a variant of; the unbake checks test it.
  std::optional<std::uint32_t> variant_of;
  // Brings the chunk's event packs in line with the piece moves; empty
  // leaves the packs and the carried and taken lists alone.
  PackRewriter packs;
};

struct ChunkRun {
  std::uint32_t chunk = 0;
  Bytes bytes;  // the new chunk file
  Scene scene;  // after the overrides
  Bytes base;
  std::vector<PlaceReport> placed;
  std::vector<std::int16_t> levels;  // ground level of each placement
  std::optional<edit::GroundReport> ground;
  std::optional<edit::LandReport> land;
  std::optional<edit::SculptReport> sculpt;
  std::optional<edit::PieceReport> pieces;  // none when no piece step ran
  std::vector<std::pair<std::uint32_t, Bytes>> packs;  // event packs to stage with the chunk
  edit::ChunkSizes sizes;
  std::vector<std::uint16_t> heights;  // the walk heights the chunk was encoded from
};

// Applies the overrides to `inputs.scene` (the checks of a chunk's range
// come first: sculpt and land belong to the overworld's grid chunks), then
// rebuilds. The first error ends the run.
CommandResult<ChunkRun> run_scene(RunInputs inputs, const SceneOverrides& overrides);

// No tile of the map is painted (whatever its zone and docks): it clears a
// chunk's land.
bool land_is_clear(const LandMap& map);
// Every point of the map is 0: it clears a chunk's sculpt.
bool sculpt_is_clear(const SculptMap& map);

// One ground level per placement: a "House parts" prefab whose footprint
// touches an earlier one's (corners included) stands at that one's level;
// anything else at its own `ground`, else the floor around its footprint,
// else 0.
std::vector<std::int16_t> placement_ground_levels(const edit::ChunkModel& model,
                                                  const std::vector<ScenePlacement>& placements,
                                                  const std::map<std::string, Prefab>& prefabs);

// The overworld's grid chunks are 0 to this: only they have land, sculpting
// and baked pieces to move.
inline constexpr std::uint32_t kLastGridChunk = 323;

// The sentences of the runner's own refusals.
inline constexpr const char* kSculptNotGrid =
    "Sculpting shapes overworld chunks (0–323), whose edges meet their neighbours'. A new area has the Ground tool.";
inline constexpr const char* kLandNotGrid =
    "Land is painted on overworld chunks (0–323), whose edges meet their neighbours'. A new area has the Ground tool.";
inline constexpr const char* kUnbakeNewArea =
    "A new area has nothing baked in: the construction kit's buildings move in Arrange.";
inline constexpr const char* kUnbakeInterior =
    "Interiors can't be unbaked yet: their floors don't fill, so a moved or deleted piece would leave a hole.";
inline constexpr const char* kGroundNotBlank = "Ground painting builds on a blank new area (⋯ → New blank area).";

}  // namespace tw::core::kit
