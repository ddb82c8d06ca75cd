/*
 * Gives the MCP tools for house designs their bodies: listing, fetching, checking and saving. Each
 * body reads its arguments, calls the editor's house commands on the app's shared AppState and
 * WorldCache, and shapes the result into JSON; a failure comes back as the command's own error.
 * Fetching and checking share one report, so both describe a design in the same terms. Saving runs
 * the problem list first and announces the change only once the design is stored.
 */
#include "editor/commands/house_tools.hpp"

#include <string>
#include <utility>

#include "editor/commands/house.hpp"
#include "editor/commands/house_catalogue.hpp"
#include "editor/commands/house_library.hpp"
#include "editor/commands/kit.hpp"
#include "editor/mcp/replies.hpp"
#include "editor/mcp/tool_args.hpp"
#include "editor/mcp/tool_bodies.hpp"
#include "editor/state/app_state.hpp"
#include "editor/world/world_cache.hpp"
#include "tw-core/house/checks.hpp"
#include "tw-core/house/plan.hpp"
#include "tw-core/house/presets.hpp"
#include "tw-core/project/summary.hpp"

namespace tw::editor::commands {

namespace json = core::json;
namespace house = core::house;

// Runs the editor's own design check and converts its result to the tool's JSON, so a tool caller
// and the workbench get the same findings.
core::CommandResult<json::Value> design_report_json(dispatch::App& app, const house::HouseDesign& design) {
  const house::HouseDesign copy = design;
  const HouseCheck check = house_design_check(*app.states.find<state::AppState>(),
                                              *app.states.find<world::WorldCache>(), copy);
  return mcp::tool_result_json(check);
}

// Answers with three lists: the user's designs, the built-in presets and the house styles. `plan`
// is a short summary in the first two, taken from the list item's chip for designs and worked out
// here for presets.
core::CommandResult<mcp::ToolOutput> list_designs_tool(dispatch::App& app, const json::Value&) {
  state::AppState& files = *app.states.find<state::AppState>();
  json::Array designs;
  for (const HouseListItem& item : list_house_designs(files)) {
    json::Object entry;
    entry.insert_or_assign("id", item.id);
    entry.insert_or_assign("name", item.name);
    entry.insert_or_assign("plan", item.chip);
    // True once the design has a prefab, whether or not it is placed anywhere.
    entry.insert_or_assign("saved", item.prefab.has_value());
    entry.insert_or_assign("placed", json::to_value(item.placed));
    designs.emplace_back(std::move(entry));
  }
  json::Array presets;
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
  // An error from house_styles is dropped on purpose: the reply then has an empty styles list, and
  // designs and presets are still listed.
  if (auto built = house_styles(files)) {
    // Reduces a palette to its swatch keys, in palette order.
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
      // Every shape other than Hip is reported as "gable", so a new roof shape needs its own case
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

// Finds the design by id or by preset and returns it with its check. The id wins when both are
// given, and giving neither is refused as BAD_ARGUMENTS.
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
    for (house::HousePreset& preset : house::build_house_presets()) {
      if (preset.id != *args->preset) continue;
      design = std::move(preset.design);
      found = true;
      break;
    }
    // An unknown preset is an error of its own; otherwise an empty default design would be checked
    // and returned.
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

core::CommandResult<mcp::ToolOutput> check_design_tool(dispatch::App& app, const json::Value& arguments) {
  auto args = mcp::read_arguments<mcp::CheckDesignArgs>(arguments);
  if (!args) return std::unexpected(std::move(args.error()));
  auto report = design_report_json(app, args->design);
  if (!report) return std::unexpected(std::move(report.error()));
  if (!args->camera) return mcp::ToolOutput(std::move(*report));
  // A design with errors gets no camera test.
  if (const json::Array* problems = report->find("problems")->as_array()) {
    for (const json::Value& problem : *problems) {
      const json::Value* error = problem.find("error");
      // Only a problem whose `error` is the boolean true counts; one without the key, or with
      // false, is passed over.
      if (error != nullptr && error->as_bool() != nullptr && *error->as_bool()) return mcp::ToolOutput(std::move(*report));
    }
  }
  // The field camera's sight test has no body in this build yet.
  return std::unexpected(
      core::CommandError{"NOT_BUILT", "The field camera test isn't built in this Tarnwick yet: check without camera."});
}

// Saves a design only when it has no errors; lesser problems don't stop it.
core::CommandResult<mcp::ToolOutput> save_design_tool(dispatch::App& app, const json::Value& arguments) {
  auto args = mcp::read_arguments<mcp::SaveDesignArgs>(arguments);
  if (!args) return std::unexpected(std::move(args.error()));
  // Collects every error before refusing, so the caller can mend them in one go: "A." and "B."
  // become "A. B.".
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
  // Emitted only after the save has succeeded. The id is taken from the saved record, not from the
  // request.
  json::Object event;
  event.insert_or_assign("id", saved->design.id);
  app.events.emit("houses://changed", json::to_text(json::Value(std::move(event))));

  json::Object out;
  out.insert_or_assign("id", saved->design.id);
  out.insert_or_assign("name", saved->design.name);
  out.insert_or_assign("plan", saved->design.chip);
  out.insert_or_assign("polygons", saved->prefab.polygons);
  json::Array cells;
  // Width first, then height.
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
    auto slot = app.states.find<state::AppState>()->project().lock();
    if (*slot) {
      if (auto summary = core::project::project_summary(**slot, core::project::kSummaryHistory)) project = std::move(*summary);
    }
  }
  out.insert_or_assign("project", mcp::project_summary_json(project));
  return mcp::ToolOutput(json::Value(std::move(out)));
}

// Bodies are attached by tool name. The HOUSE_PRESET refusal above mentions list_designs in its
// text, so renaming that tool means changing the message too.
void register_house_tools() {
  mcp::set_tool_body("list_designs", &list_designs_tool);
  mcp::set_tool_body("get_design", &get_design_tool);
  mcp::set_tool_body("check_design", &check_design_tool);
  mcp::set_tool_body("save_design", &save_design_tool);
}

}  // namespace tw::editor::commands
