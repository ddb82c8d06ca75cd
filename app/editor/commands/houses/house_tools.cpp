/*
 * Answers the agents' house tool calls with JSON: arguments are parsed into a typed struct, the
 * house and kit commands do the work, and their results are copied field by field into one reply.
 * Getting and checking a design share design_report_json, so both give a report of the same form.
 * The tools work on the AppState and WorldCache held in the app's states, which must both be there
 * before a call arrives. A design has to be saved before it can be placed, because placing starts
 * from its library item. Placing then runs under the edit lock in a fixed order: pick a corner,
 * try the cost, read the stored placements, add one, stage the whole list.
 */
#include "editor/commands/houses/house_tools.hpp"

#include <algorithm>
#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "editor/commands/houses/house.hpp"
#include "editor/commands/houses/house_catalogue.hpp"
#include "editor/commands/houses/house_cost.hpp"
#include "editor/commands/houses/house_library.hpp"
#include "editor/commands/kit/kit.hpp"
#include "editor/commands/kit/kit_run.hpp"
#include "editor/mcp/replies.hpp"
#include "editor/mcp/tool_args.hpp"
#include "editor/mcp/tool_bodies.hpp"
#include "editor/state/app_state.hpp"
#include "editor/world/world_cache.hpp"
#include "tw-core/house/checks.hpp"
#include "tw-core/house/inside/storeys.hpp"
#include "tw-core/house/plan.hpp"
#include "tw-core/house/presets.hpp"
#include "tw-core/kit/prefab_store.hpp"
#include "tw-core/kit/scene_store.hpp"
#include "tw-core/project/summary.hpp"

namespace tw::editor::commands {

namespace json = core::json;
namespace house = core::house;

// Both states are looked up in the app on each call and dereferenced at once, so they must be
// registered first. The result is plain JSON rather than a finished tool reply, which lets
// get_design nest it under "check" and check_design add a "camera" key to it.
core::CommandResult<json::Value> design_report_json(dispatch::App& app, const house::HouseDesign& design) {
  const house::HouseDesign copy = design;
  const HouseCheck check = house_design_check(*app.states.find<state::AppState>(),
                                              *app.states.find<world::WorldCache>(), copy);
  return mcp::tool_result_json(check);
}

// Takes no arguments and has no failing path of its own: what can't be built is left as an empty
// list.
core::CommandResult<mcp::ToolOutput> list_designs_tool(dispatch::App& app, const json::Value&) {
  state::AppState& files = *app.states.find<state::AppState>();
  json::Array designs;
  for (const HouseListItem& item : list_house_designs(files)) {
    json::Object entry;
    entry.insert_or_assign("id", item.id);
    entry.insert_or_assign("name", item.name);
    entry.insert_or_assign("plan", item.chip);
    entry.insert_or_assign("saved", item.prefab.has_value());
    entry.insert_or_assign("placed", json::to_value(item.placed));
    designs.emplace_back(std::move(entry));
  }
  json::Array presets;
  // Presets go out as a one-line plan only; get_design with the preset's id gives the full design.
  for (const house::HousePreset& preset : house::build_house_presets()) {
    json::Object entry;
    entry.insert_or_assign("id", preset.id);
    entry.insert_or_assign("name", preset.design.name);
    entry.insert_or_assign("style", preset.design.style);
    entry.insert_or_assign("plan", house::summarise_plan(preset.design));
    presets.emplace_back(std::move(entry));
  }
  // The styles are cut from the disc's pages: none without a disc.
  json::Array styles;
  // An error from house_styles is dropped here, so the reply still carries designs and presets
  // beside an empty styles list.
  if (auto built = house_styles(files)) {
    // Only the swatch keys are sent, in palette order.
    const auto keys = [](const std::vector<house::RetailSwatch>& swatches) {
      json::Array out;
      for (const house::RetailSwatch& swatch : swatches) out.emplace_back(swatch.key);
      return out;
    };
    for (const house::HouseStyle& style : *built) {
      json::Object colours;
      colours.insert_or_assign("roof", keys(style.palettes.roof));
      colours.insert_or_assign("trim", keys(style.palettes.trim));
      colours.insert_or_assign("walls", keys(style.palettes.walls));
      json::Object entry;
      entry.insert_or_assign("key", style.key);
      entry.insert_or_assign("name", style.name);
      entry.insert_or_assign("town", style.town);
      // Every shape but Hip is reported as "gable", so a further RoofShape needs its own case
      // here.
      entry.insert_or_assign("roof", style.shape == house::RoofShape::Hip ? "hip" : "gable");
      entry.insert_or_assign("colours", std::move(colours));
      styles.emplace_back(std::move(entry));
    }
  }
  json::Object out;
  out.insert_or_assign("designs", std::move(designs));
  out.insert_or_assign("presets", std::move(presets));
  out.insert_or_assign("styles", std::move(styles));
  return mcp::ToolOutput(json::Value(std::move(out)));
}

// An id wins when both an id and a preset are given; with neither, the call is refused as
// BAD_ARGUMENTS.
core::CommandResult<mcp::ToolOutput> get_design_tool(dispatch::App& app, const json::Value& arguments) {
  auto args = mcp::read_arguments<mcp::GetDesignArgs>(arguments);
  if (!args) return std::unexpected(std::move(args.error()));
  house::HouseDesign design;
  if (args->id) {
    auto saved = get_house_design(*app.states.find<state::AppState>(), *args->id);
    if (!saved) return std::unexpected(std::move(saved.error()));
    design = std::move(*saved);
  } else if (args->preset) {
    bool found = false;
    // The loop variable is a non-const reference so that the match can be moved out rather than
    // copied. That relies on build_house_presets handing out a fresh list on each call.
    for (house::HousePreset& preset : house::build_house_presets()) {
      if (preset.id != *args->preset) continue;
      design = std::move(preset.design);
      found = true;
      break;
    }
    // The flag is needed because a default HouseDesign can't be told from a preset that was found.
    if (!found) {
      return std::unexpected(
          core::CommandError{"HOUSE_PRESET", "No preset \u201C" + *args->preset + "\u201D (list_designs names them)."});
    }
  } else {
    return std::unexpected(core::CommandError{"BAD_ARGUMENTS", "Give a design's id or a preset."});
  }
  auto report = design_report_json(app, design);
  if (!report) return std::unexpected(std::move(report.error()));
  json::Object out;
  out.insert_or_assign("design", house::house_design_to_value(design));
  out.insert_or_assign("check", std::move(*report));
  return mcp::ToolOutput(json::Value(std::move(out)));
}

// Without the camera flag the reply is the bare report; with it, the same object gains a "camera"
// list, unless the design has errors.
core::CommandResult<mcp::ToolOutput> check_design_tool(dispatch::App& app, const json::Value& arguments) {
  auto args = mcp::read_arguments<mcp::CheckDesignArgs>(arguments);
  if (!args) return std::unexpected(std::move(args.error()));
  auto report = design_report_json(app, args->design);
  if (!report) return std::unexpected(std::move(report.error()));
  if (!args->camera) return mcp::ToolOutput(std::move(*report));
  // A design with errors gets no camera test.
  if (const json::Array* problems = report->find("problems")->as_array()) {
    // One problem with "error" true ends the call with the report alone. An entry whose "error" is
    // absent or not a boolean counts as no error.
    for (const json::Value& problem : *problems) {
      const json::Value* error = problem.find("error");
      if (error != nullptr && error->as_bool() != nullptr && *error->as_bool()) return mcp::ToolOutput(std::move(*report));
    }
  }
  // Outside first, then each inside storey in the inside's order, turned an
  // eighth of a turn as the town camera is.
  std::vector<std::optional<std::int8_t>> storeys{std::nullopt};
  // The list already holds one empty entry, which stands for the outside view. With inside storeys
  // 0 and 1 the test runs three times: null, 0, 1.
  if (args->design.inside) {
    for (std::int8_t storey : house::inside_storey_list(args->design)) storeys.emplace_back(storey);
  }
  json::Array camera;
  for (const std::optional<std::int8_t>& storey : storeys) {
    auto sight = house_camera_sight(*app.states.find<state::AppState>(),
                                    *app.states.find<world::WorldCache>(), args->design, storey, kTownCameraYaw);
    // One failing view fails the whole call, and the report already made is not sent.
    if (!sight) return std::unexpected(std::move(sight.error()));
    json::Array blockers;
    for (const house::SightBlocker& blocker : sight->blockers) blockers.emplace_back(json::to_value(blocker));
    json::Object entry;
    // Both branches are wrapped in json::Value because a number and null have no common type for
    // the conditional.
    entry.insert_or_assign("storey", storey ? json::Value(*storey) : json::Value(nullptr));
    entry.insert_or_assign("cells", sight->cells);
    // Only the number of hidden cells is sent, not the cells themselves.
    entry.insert_or_assign("hidden", static_cast<std::uint64_t>(sight->hidden.size()));
    entry.insert_or_assign("blockers", std::move(blockers));
    camera.emplace_back(std::move(entry));
  }
  // The key is added in place, so design_report_json must have returned an object.
  report->as_object()->insert_or_assign("camera", std::move(camera));
  return mcp::ToolOutput(std::move(*report));
}

// Problems that aren't errors don't stop a save. The messages of those that are get joined with
// spaces into one reply, so an agent can mend them all in one go.
core::CommandResult<mcp::ToolOutput> save_design_tool(dispatch::App& app, const json::Value& arguments) {
  auto args = mcp::read_arguments<mcp::SaveDesignArgs>(arguments);
  if (!args) return std::unexpected(std::move(args.error()));
  std::string errors;
  for (const house::HouseProblem& problem : house::list_design_problems(args->design)) {
    if (!problem.error) continue;
    if (!errors.empty()) errors += ' ';
    errors += problem.message;
  }
  if (!errors.empty()) {
    return std::unexpected(core::CommandError{"HOUSE_DESIGN", "The design has errors, so it wasn't saved: " + errors});
  }
  auto saved = save_house_design(*app.states.find<state::AppState>(), *app.states.find<world::WorldCache>(), args->id,
                                 args->design, kit_tools());
  if (!saved) return std::unexpected(std::move(saved.error()));
  // Sent only once the save has succeeded. The id is taken from the saved result, not from the
  // arguments.
  json::Object event;
  event.insert_or_assign("id", saved->design.id);
  app.events.emit("houses://changed", json::to_text(json::Value(std::move(event))));

  json::Object out;
  out.insert_or_assign("id", saved->design.id);
  out.insert_or_assign("name", saved->design.name);
  out.insert_or_assign("plan", saved->design.chip);
  out.insert_or_assign("polygons", saved->prefab.polygons);
  // Width first, then height.
  json::Array cells;
  cells.emplace_back(saved->prefab.w);
  cells.emplace_back(saved->prefab.h);
  out.insert_or_assign("cells", std::move(cells));
  json::Array rebuilt;
  for (std::uint32_t chunk : saved->rebuilt) rebuilt.emplace_back(chunk);
  out.insert_or_assign("rebuilt", std::move(rebuilt));
  // A design that stands nowhere stages nothing; the reply still shows the
  // project it was saved into.
  std::optional<core::project::ProjectSummary> project = std::move(saved->project);
  if (!project) {
    // The lock lives only in this block. If no project is open or its summary fails, the field is
    // left empty and the call still succeeds, since the design is already saved.
    auto slot = app.states.find<state::AppState>()->project().lock();
    if (*slot) {
      if (auto summary = core::project::project_summary(**slot, core::project::kSummaryHistory)) project = std::move(*summary);
    }
  }
  out.insert_or_assign("project", mcp::project_summary_json(project));
  return mcp::ToolOutput(json::Value(std::move(out)));
}

PlaceCorner place_design_corner(const core::kit::CellRect& footprint, std::optional<std::uint8_t> col,
                                std::optional<std::uint8_t> row, std::optional<std::uint8_t> rot) {
  PlaceCorner at;
  // A turn of 5 becomes 1.
  at.rot = static_cast<std::uint8_t>(rot.value_or(0) % 4);
  // These are last cell minus first, one less than the cells covered: columns 0 to 9 give 9 for
  // ten cells.
  int ex = static_cast<std::uint8_t>(footprint.c1 - footprint.c0);
  int ez = static_cast<std::uint8_t>(footprint.r1 - footprint.r0);
  // Must come before the centring, which works on the turned extents.
  if (at.rot % 2 == 1) std::swap(ex, ez);
  // Centred on walk cell 64; a footprint wider than the chunk starts at its edge.
  const auto centred = [](int e) {
    // 255 is what the cast makes of a last cell one below the first, a span of no cells. It has to
    // be tested before the next line, which would send it to 0.
    if (e == 255) return std::uint8_t{64};
    // Beyond 128 the sum below could go under zero and wrap in eight bits.
    if (e > 128) return std::uint8_t{0};
    // An extent of 9 is ten cells, so 64 - 5 = 59 and the footprint covers 59 to 68.
    return static_cast<std::uint8_t>(64 - (e + 1) / 2);
  };
  // A given col or row is used as it is, with no clamping; whether it fits is left to the cost
  // run.
  at.col = col.value_or(centred(ex));
  at.row = row.value_or(centred(ez));
  return at;
}

// Unique only within the list passed in. The loop ends because the list is finite: n placements
// can take at most n of the candidates.
std::string fresh_placement_id(const std::vector<core::edit::ScenePlacement>& placements, std::int64_t ms) {
  const std::string base = "p-agent-" + std::to_string(std::max<std::int64_t>(ms, 0));
  const auto taken = [&](const std::string& id) {
    return std::ranges::any_of(placements, [&](const core::edit::ScenePlacement& p) { return p.id == id; });
  };
  if (!taken(base)) return base;
  for (std::uint64_t n = 2;; ++n) {
    std::string id = base + "-" + std::to_string(n);
    if (!taken(id)) return id;
  }
}

core::CommandResult<mcp::ToolOutput> place_design_tool(dispatch::App& app, const json::Value& arguments) {
  auto args = mcp::read_arguments<mcp::PlaceDesignArgs>(arguments);
  if (!args) return std::unexpected(std::move(args.error()));
  state::AppState& files = *app.states.find<state::AppState>();
  world::WorldCache& cache = *app.states.find<world::WorldCache>();
  // From the first look at the library item to the staging: a placement
  // made meanwhile by a page or another agent is read before this one joins it.
  const state::EditLock edit = files.lock_edits();
  auto project = kit_project_dir(files);
  if (!project) return std::unexpected(std::move(project.error()));
  // Design "cottage" is looked up as "house-cottage", and the new placement refers to the library
  // item by that same id.
  const std::string prefab_id = "house-" + args->id;
  auto prefab = core::kit::load_prefab(core::kit::prefabs_folder(*project), prefab_id);
  if (!prefab) {
    return std::unexpected(core::CommandError{
        "HOUSE_NOT_SAVED", "Design \u201C" + args->id + "\u201D has no library item yet: save_design it first."});
  }
  const PlaceCorner at = place_design_corner(prefab->area, args->col, args->row, args->rot);

  // Tried on a copy of the chunk: nothing is written before the kit's run.
  auto cost = kit_place_cost_run(files, cache, args->chunk, prefab_id, PlaceAt{at.col, at.row, at.rot, 0});
  // A trial that couldn't run passes its own error on; one that ran but was refused becomes
  // HOUSE_DOESNT_FIT with the reason.
  if (!cost) return std::unexpected(std::move(cost.error()));
  if (!cost->fits) {
    return std::unexpected(core::CommandError{
        "HOUSE_DOESNT_FIT", fmt::format("Chunk {} can't take it there: {}", args->chunk, cost->reason.value_or(""))});
  }

  auto stored = core::kit::load_chunk_scene(*project, args->chunk);
  // A failed read must stop here: going on with an empty list would stage the chunk without the
  // placements it already has. A chunk with no stored scene is not a failure and starts from an
  // empty list.
  if (!stored) return std::unexpected(std::move(stored.error()));
  std::vector<core::edit::ScenePlacement> placements;
  if (*stored) placements = (*stored)->scene.placements;
  const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::system_clock::now().time_since_epoch());
  core::edit::ScenePlacement placement;
  placement.id = fresh_placement_id(placements, now.count());
  placement.prefab = prefab_id;
  placement.col = at.col;
  placement.row = at.row;
  placement.rot = at.rot;
  // Copied, not moved, because the reply still reads placement.id below.
  placements.push_back(placement);
  core::kit::SceneOverrides changes;
  // This is the full list, the stored placements and then the new one, not just the addition.
  changes.placements = std::move(placements);
  // The lock taken above is handed on, so reading the list and staging it happen under one hold.
  auto staged = stage_chunk_kit(files, edit, cache, args->chunk, changes);
  if (!staged) return std::unexpected(std::move(staged.error()));

  json::Object corner;
  corner.insert_or_assign("col", at.col);
  corner.insert_or_assign("row", at.row);
  corner.insert_or_assign("rot", at.rot);
  json::Object mesh;
  // The mesh and polygon figures come from the trial run, while the insides and the project come
  // from the staging.
  mesh.insert_or_assign("before", cost->mesh_before);
  mesh.insert_or_assign("after", cost->mesh_after);
  mesh.insert_or_assign("budget", cost->mesh_budget);
  json::Array insides;
  for (const core::edit::InsideReport& inside : staged->insides) {
    json::Object entry;
    entry.insert_or_assign("areas", json::to_value(inside.areas));
    entry.insert_or_assign("doors", inside.doors);
    entry.insert_or_assign("spots", inside.spots);
    entry.insert_or_assign("problems", json::to_value(inside.problems));
    entry.insert_or_assign("notes", json::to_value(inside.notes));
    insides.emplace_back(std::move(entry));
  }
  json::Object out;
  out.insert_or_assign("chunk", args->chunk);
  out.insert_or_assign("placement", placement.id);
  out.insert_or_assign("at", std::move(corner));
  out.insert_or_assign("polygons", cost->polygons);
  out.insert_or_assign("mesh", std::move(mesh));
  out.insert_or_assign("insides", std::move(insides));
  out.insert_or_assign("project", mcp::project_summary_json(staged->project));
  return mcp::ToolOutput(json::Value(std::move(out)));
}

// Each name is the one an agent calls the tool by. The bodies are plain functions that get the app
// with every call, so nothing has to outlive this one.
void register_house_tools() {
  mcp::set_tool_body("list_designs", &list_designs_tool);
  mcp::set_tool_body("get_design", &get_design_tool);
  mcp::set_tool_body("check_design", &check_design_tool);
  mcp::set_tool_body("save_design", &save_design_tool);
  mcp::set_tool_body("place_design", &place_design_tool);
}

}  // namespace tw::editor::commands
