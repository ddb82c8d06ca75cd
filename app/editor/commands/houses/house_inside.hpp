#pragma once
// The interiors' commands of the House workbench: the catalogue of finishes
// and room templates, furnishing one room from a template, the furniture
// shelf, and the build driver every inside build goes through (preview,
// check, placing). The driver reads the three interior pages from the
// reading disc once per disc (core::fs::disc_key) for the process's life
// ("pages lock") and the furniture props through the designer's props cache.

#include <array>
#include <cstdint>
#include <filesystem>
#include <set>
#include <span>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "editor/commands/houses/house.hpp"
#include "editor/commands/kit/kit_run.hpp"
#include "editor/dispatch/command_table.hpp"
#include "editor/dispatch/glue.hpp"
#include "tw-core/error/core_error.hpp"
#include "tw-core/edit/life/life_scripts.hpp"
#include "tw-core/house/design.hpp"
#include "tw-core/house/inside/build_inside.hpp"
#include "tw-core/house/inside/room_templates.hpp"
#include "tw-core/house/inside/storeys.hpp"
#include "tw-core/house/plan.hpp"
#include "tw-core/house/reports.hpp"
#include "tw-core/json/fields.hpp"
#include "tw-core/kit/scene.hpp"

namespace tw::editor::commands {

// {"finishes": [...], "templates": [...]}.
dispatch::JsonText house_inside_catalogue(dispatch::CallContext& ctx);

// The texture pages of the interior chunks 324, 327 and 330 of the reading
// disc, read once per disc; the first read or parse failure is the
// answer and nothing is kept.
core::CommandResult<core::house::InsidePages> load_interior_pages(state::AppState& app);

// A design's inside built into `areas`: pages, the props of every piece
// with a footprint (each id loaded once), the wing map and each area's
// video memory gathered here; the storey builder's error unchanged.
core::CommandResult<core::house::BuiltInside> build_design_inside(state::AppState& app, world::WorldCache& cache,
                                                                  const core::house::HouseDesign& design,
                                                                  const core::house::StoreyAreas& areas);

// The Interiors stock pieces that have a footprint, in catalogue order.
core::CommandResult<std::vector<core::house::PropEntry>> house_interiors(state::AppState& app, world::WorldCache& cache);

// The TW3D mesh of one storey of the design's inside built at the preview
// areas; INSIDE_STOREY when the house has no such storey.
core::CommandResult<core::Bytes> house_inside_preview_mesh(dispatch::CallContext& ctx, state::AppState& app,
                                                           world::WorldCache& cache,
                                                           const core::house::HouseDesign& design,
                                                           std::int8_t storey);

// The PNG swatch of finish `id` drawn from its area file on the reading
// disc: ROOM_FINISH for an unknown id, the read's error, PREFAB_PREVIEW when
// it can't be drawn.
core::CommandResult<core::Bytes> house_finish_preview(state::AppState& app, const std::string& id);

// The change stamp of a placed house: SipHash-1-3 under the zero key of the
// design's compact text (empty when it can't be written), 0xFF, the
// placement's col, row and rot, and its lift little-endian. Moving, turning,
// lifting or editing the house changes it.
std::uint64_t inside_stamp(const core::house::HouseDesign& design, const core::kit::ScenePlacement& placement);

// The last new-area id a house's storey may take.
inline constexpr std::uint32_t kLastInsideArea = 2499;

// Every area the insides of the project's kit scenes record, `scene` standing
// for the stored scene of `chunk`. Read under the edit lock, so two chunks'
// runs can't both take one id. A stored scene that doesn't read is the
// answer: the ids it holds can't be known.
core::CommandResult<std::set<std::uint32_t>> recorded_inside_areas(const state::EditLock& edit,
                                                                   const std::filesystem::path& project,
                                                                   std::uint32_t chunk,
                                                                   const core::kit::Scene& scene);

// The areas of `storeys`, in order: a storey `old` has keeps its id, any
// other takes the lowest id from `first` to 2499 not in `taken`, which then
// holds it. AREA_FULL when none is free.
core::CommandResult<core::house::StoreyAreas> take_storey_areas(const std::vector<std::int8_t>& storeys,
                                                                const core::house::StoreyAreas& old,
                                                                std::set<std::uint32_t>& taken, std::uint32_t first);

// The outdoor end of a front door in module `module`, on `side`, of the
// house placed at `placement`: half a cell outside the middle of the
// module's side, counted from the plot's corner (the plan's without a
// plot), turned and placed in the chunk; no arrival.
core::edit::DoorEnd house_door_in_chunk(std::uint32_t chunk, const core::house::HouseDesign& design,
                                        const core::kit::Prefab& prefab,
                                        const core::kit::ScenePlacement& placement, core::house::Module module,
                                        core::house::Side side);

// The inside's music when it is one an inside may play, else 1.
std::uint16_t inside_music(const core::house::HouseDesign& design);

// What a house adds to the NPC pack of an area: a chimney smoke, a lock
// actor with its program, or a resident.
using HouseActor = std::variant<core::edit::life::InsideSmoke, core::edit::life::InsideLock, core::house::PlacedResident>;

// One house actor added to the pack that serves `area`, noted with the
// ground floor's area `ground` (the mark of the house's actors); a resident
// of another pack is dressed as its character on an actor of this one. The
// failure's message is its own sentence ("Chunk {} has no NPC pack.", "npc/{}
// has no character to dress as one from npc/{}.") or the failed call's.
core::CommandResult<void> stage_house_actor(state::AppState& app, const state::EditLock& edit,
                                            const state::DiscHandle& disc, std::uint32_t area, std::uint32_t ground,
                                            const HouseActor& actor);

// The design's chimneys standing over a lit hearth or fireplace, each once,
// the nearest within one module of the fire.
std::vector<core::house::Cell> smoking_chimneys(const core::house::HouseDesign& design);

// How many chimney smokes the chunk's own pack (as the disc or base has it)
// counts to the chunk; none when it can't be read.
std::optional<std::uint32_t> chunk_smoke_count(state::AppState& app, const state::DiscHandle& disc,
                                               std::uint32_t chunk);

// One placed house's built inside made real, staged under `edit` (a kit
// run's scratch view, so all of it joins the run's staging): the zone
// that plays its music, each storey's area, the doors and spots an
// earlier write led into its areas taken out, a door pair for every front
// door, stair and hatch (a locked door's trigger hidden behind the doorway
// together with the lock actor that lets the Knight through, or neither:
// the door then leads in unlocked), a spot for every piece with an action,
// the residents and the chimney smoke. What
// isn't made goes to the report's problems, warnings to its notes; a
// storey that can't be encoded or staged, and old doors or spots that
// can't be taken out, fail it.
core::CommandResult<void> write_inside_areas(state::AppState& app, const state::EditLock& edit,
                                             world::WorldCache& cache, std::uint32_t chunk,
                                             const core::kit::ScenePlacement& placement,
                                             const core::kit::Prefab& prefab, const core::house::HouseDesign& design,
                                             const core::house::StoreyAreas& areas, core::house::BuiltInside built,
                                             core::edit::InsideReport& report);

// The insides of the houses placed in the run's chunk brought up to date,
// as files that join the run's one staging (written in a scratch view of
// the project that holds the files of the commits before it and of the
// run), the scene with its `insides` (none when nothing changed) and one
// report per house written or removed. A house whose inside doesn't build
// gets the failure as its problem and no record, so the next run builds it
// again.
// NO_PROJECT, AREA_FULL, a stored scene that doesn't read, a storey that
// can't be encoded, old doors that can't be taken out: the run fails and
// nothing is staged. The kit run's interiors hook.
core::CommandResult<KitInteriors> place_house_inside(state::AppState& app, const state::EditLock& edit,
                                                     world::WorldCache& cache, const core::fs::OpenDisc& disc,
                                                     std::uint32_t chunk, const core::kit::ChunkRun& run,
                                                     std::span<const ChunkCommit> earlier = {});

void register_house_inside_commands(dispatch::CommandTable& table);

}  // namespace tw::editor::commands
