/*
 * Makes new library prefabs from a chunk, either by merging selected placements and baked pieces
 * into one or by capturing a rectangle of cells. Both paths take the edit lock, check the name
 * before reading the chunk, and end in the same helper, which draws the pictures and saves. The
 * merge works on a scene run: each selected part becomes an item with a level, and the lifts are
 * then adjusted so that the parts keep their relative heights. The first failing step returns its
 * error, so the save is reached only when everything before it worked.
 */
#include "editor/commands/kit/kit_group.hpp"

#include <algorithm>
#include <limits>
#include <map>
#include <utility>

#include <fmt/format.h>

#include "editor/commands/common/errors.hpp"
#include "editor/commands/kit/kit.hpp"
#include "editor/commands/kit/kit_run.hpp"
#include "editor/dispatch/glue.hpp"
#include "editor/world/world_cache.hpp"
#include "tw-core/disc/utf8.hpp"
#include "tw-core/edit/area/chunk_model.hpp"
#include "tw-core/fs/file_table.hpp"
#include "tw-core/kit/capture.hpp"
#include "tw-core/kit/merge.hpp"
#include "tw-core/kit/runner.hpp"
#include "tw-core/world/chunk_summary.hpp"

namespace tw::editor::commands {

namespace {

namespace kit = core::kit;
namespace cedit = core::edit;
using core::CommandError;
using core::CommandResult;

// Pairs a merge item with the height it stood at, because the final lift can be worked out only
// once every selected part's level is known. The item refers to its prefab without owning it, so
// the prefab must outlive the merge.
struct LevelledItem {
  kit::MergeItem item;
  std::int16_t level = 0;
};

// A picture the tools can't draw is handed on as none; it doesn't stop the save here.
CommandResult<kit::PrefabSummary> save_new_prefab(const std::filesystem::path& project, const kit::Prefab& prefab,
                                                  std::string_view name) {
  const KitTools& tools = kit_tools();
  const kit::PrefabPictures pictures{tools.plan(prefab, kPrefabPlanPixelsPerCell),
                                     tools.view(prefab, kPrefabThumbSide)};
  return kit::save_prefab(project, prefab, name, false, pictures);
}

}  // namespace

CommandResult<kit::PrefabSummary> kit_group_save(state::AppState& app, world::WorldCache& cache, std::uint32_t chunk,
                                                 const std::vector<std::string>& placements,
                                                 const std::vector<std::uint32_t>& pieces, const std::string& name,
                                                 const std::string& shelf) {
  const state::EditLock edit = app.lock_edits();
  const state::DiscHandle disc = app.current_disc();
  if (!disc) return std::unexpected(kNoDisc);
  if (auto range = core::world::check_chunk_id(chunk); !range) return std::unexpected(range.error());
  const std::string title(core::disc::trim_unicode_space(name));
  if (title.empty()) return std::unexpected(CommandError{"GROUP_NAME", "Give the kit item a name."});
  if (auto problem = kit::kit_item_name_problem(title)) return std::unexpected(CommandError{"GROUP_NAME", *problem});
  // No shelf keeps the item with the project's own.
  const std::string_view shelf_name = core::disc::trim_unicode_space(shelf);
  if (auto problem = shelf_name.empty() ? std::nullopt : core::disc::name_text_problem(shelf_name)) {
    return std::unexpected(CommandError{"SHELF_NAME", "The shelf's name " + *problem + "."});
  }
  // One list may be empty, but not both. Past this check each selected entry either adds an item
  // or ends the command, so the search for the top level below has at least one item to look at.
  if (placements.empty() && pieces.empty()) {
    return std::unexpected(CommandError{
        "GROUP_EMPTY", "Select the buildings or pieces to save first (⇧-click or a ⇧-drag box)."});
  }
  auto project = kit_project_dir(app);
  if (!project) return std::unexpected(std::move(project.error()));
  auto run = run_chunk_scene(app, edit, cache, *disc, chunk, {});
  if (!run) return std::unexpected(std::move(run.error()));
  auto base = cedit::parse_chunk(run->base);
  if (!base) return std::unexpected(core::to_command_error(std::move(base.error())));

  // Every prefab of the scene loads, selected or not.
  const std::filesystem::path folder = kit::prefabs_folder(*project);
  // Keyed by prefab id, so a prefab placed five times is loaded once. The items keep references to
  // these entries, which a map leaves in place while others are added. One prefab that fails to
  // load ends the command.
  std::map<std::string, kit::Prefab> prefabs;
  for (const cedit::ScenePlacement& p : run->scene.placements) {
    if (prefabs.contains(p.prefab)) continue;
    auto prefab = kit::load_prefab(folder, p.prefab);
    if (!prefab) return std::unexpected(std::move(prefab.error()));
    prefabs.emplace(p.prefab, std::move(*prefab));
  }

  std::vector<LevelledItem> items;
  for (const std::string& id : placements) {
    const auto& placed = run->scene.placements;
    const auto found = std::ranges::find_if(placed, [&](const cedit::ScenePlacement& p) { return p.id == id; });
    if (found == placed.end()) {
      return std::unexpected(CommandError{
          "GROUP_PLACEMENT",
          fmt::format("No placement \u201c{}\u201d in chunk {}: save the chunk's edits first.", id, chunk)});
    }
    // Levels are looked up by the placement's position in the scene, so run->levels has to stay in
    // the order of scene.placements.
    const auto at = static_cast<std::size_t>(found - placed.begin());
    items.push_back({{std::cref(prefabs.at(found->prefab)), found->lift, found->col, found->row, found->rot},
                     run->levels.at(at)});
  }

  std::vector<kit::Prefab> captured;
  captured.reserve(pieces.size());  // the items hold references into it
  if (!pieces.empty()) {
    // A chunk that has a variant base is judged by the base's number, any other by its own. Only
    // the two refusals below use it; the capture and the messages keep `chunk`.
    const std::uint32_t tested = variant_base_chunk(app, *disc, chunk).value_or(chunk);
    if (core::fs::is_new_area_chunk(tested)) {
      return std::unexpected(CommandError{"UNBAKE_NEW_AREA", kit::kUnbakeNewArea});
    }
    if (tested > kit::kLastGridChunk) return std::unexpected(CommandError{"UNBAKE_INTERIOR", kit::kUnbakeInterior});
    // Piece numbers are positions in this split, made from the run's base with the scene's cuts. A
    // number chosen from a split with other cuts could name different polygons.
    const auto shared = kit::cached_chunk_pieces(chunk, run->base, *base, run->scene.cuts);
    const core::vram::Vram vram = world::chunk_view_vram(cache, app, disc, chunk, run->base);
    for (const std::uint32_t number : pieces) {
      // Numbers count from 0: with three pieces, 0 to 2 pass and 3 is refused.
      if (number >= shared->split.pieces.size()) {
        return std::unexpected(
            CommandError{"GROUP_PIECE", fmt::format("Chunk {} has no piece {}.", chunk, number)});
      }
      kit::CaptureOptions options;
      options.polygons = shared->split.pieces[number].polygons;
      // The piece is given by its polygon list, so the rectangle is left wide, cells 0 to 127 both
      // ways.
      auto prefab = kit::capture_prefab(*base, chunk, kit::CellRect{0, 0, 127, 127}, title, options, &vram);
      if (!prefab) return std::unexpected(core::to_command_error(std::move(prefab.error())));
      captured.push_back(std::move(*prefab));
    }
    // A loop of its own, run once `captured` is full. Each piece goes back at the corner of its
    // own area, unturned and with no lift, and its ground height serves as its level.
    for (const kit::Prefab& prefab : captured) {
      items.push_back({{std::cref(prefab), 0, prefab.area.c0, prefab.area.r0, 0}, prefab.ground_y});
    }
  }

  // Each part lifted by how much higher it stood than the highest level.
  std::int16_t top = std::numeric_limits<std::int16_t>::min();
  // Highest means the greatest number. With levels -300 and -100 the top is -100, so the first
  // part gains 200 and the second nothing.
  for (const LevelledItem& i : items) top = std::max(top, i.level);
  std::vector<kit::MergeItem> merged;
  for (LevelledItem& i : items) {
    const auto rise = static_cast<std::int16_t>(static_cast<std::uint16_t>(top) - static_cast<std::uint16_t>(i.level));
    // Added in 32 bits and then clamped: a lift of 32000 with a rise of 1000 ends at 32767 instead
    // of wrapping to a negative height.
    i.item.lift = static_cast<std::int16_t>(std::clamp<std::int32_t>(std::int32_t{i.item.lift} + rise, -32768, 32767));
    merged.push_back(i.item);
  }
  auto prefab = kit::prefab_from_polygons(merged, title);
  if (!prefab) return std::unexpected(core::to_command_error(std::move(prefab.error())));
  prefab->name = title;
  prefab->category = std::string(shelf_name);
  prefab->source_chunk = chunk;
  // The lifts were measured from this level, so the two must change together.
  prefab->ground_y = top;
  // The result carries no stock or design mark, even when its parts come from prefabs that do.
  prefab->stock.reset();
  prefab->design.reset();
  return save_new_prefab(*project, *prefab, title);
}

CommandResult<kit::PrefabSummary> kit_harvest(state::AppState& app, world::WorldCache& cache, std::uint32_t chunk,
                                              const cedit::CellRect& rect, const std::string& name,
                                              const HarvestOptions& options) {
  const state::EditLock edit = app.lock_edits();
  const state::DiscHandle disc = app.current_disc();
  if (!disc) return std::unexpected(kNoDisc);
  const std::string title(core::disc::trim_unicode_space(name));
  // A blank name has no check of its own here, unlike in kit_group_save.
  if (auto problem = kit::kit_item_name_problem(title)) return std::unexpected(CommandError{"HARVEST_NAME", *problem});
  auto project = kit_project_dir(app);
  if (!project) return std::unexpected(std::move(project.error()));
  // Chunk 12 is read as "chunk/12". The number isn't checked beforehand, so a bad one is answered
  // by the read's error.
  auto bytes = app.read_file_overlay_first(*disc, "chunk/" + std::to_string(chunk));
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  auto model = cedit::parse_chunk(*bytes);
  if (!model) return std::unexpected(core::to_command_error(std::move(model.error())));
  // Built from the same bytes as the model, so the pictures' video memory and the geometry
  // describe one state of the chunk.
  const core::vram::Vram vram = world::chunk_view_vram(cache, app, disc, chunk, *bytes);
  kit::CaptureOptions capture;
  capture.band = options.band;
  capture.skip_ground = options.skip_ground;
  capture.objects = options.objects;
  auto prefab = kit::capture_prefab(*model, chunk, rect, title, capture, &vram);
  if (!prefab) return std::unexpected(core::to_command_error(std::move(prefab.error())));
  return save_new_prefab(*project, *prefab, name);
}

// Each command's argument list must follow the parameter order of its lambda; the quoted names are
// the keys a caller sends.
void register_kit_group_commands(dispatch::CommandTable& table) {
  using dispatch::arg;
  using dispatch::CallContext;
  constexpr auto app = dispatch::state<state::AppState>("state");
  constexpr auto world = dispatch::state<world::WorldCache>("cache");
  table.add_inline(
      "kit_harvest",
      [](CallContext&, state::AppState& s, world::WorldCache& c, std::uint32_t chunk, cedit::CellRect rect,
         std::string name, std::optional<bool> skip_ground, std::optional<bool> objects,
         std::optional<std::array<std::int16_t, 2>> band) {
        HarvestOptions options;
        // Left-out flags get the same values as HarvestOptions' own defaults, so both places must
        // be changed together. A left-out band stays unset.
        options.skip_ground = skip_ground.value_or(true);
        options.objects = objects.value_or(false);
        if (band) options.band = std::pair{(*band)[0], (*band)[1]};
        return kit_harvest(s, c, chunk, rect, name, options);
      },
      app, world, arg<std::uint32_t>("chunk"), arg<cedit::CellRect>("rect"), arg<std::string>("name"),
      arg<std::optional<bool>>("skipGround"), arg<std::optional<bool>>("objects"),
      arg<std::optional<std::array<std::int16_t, 2>>>("band"));
  table.add_inline(
      "kit_group_save",
      [](CallContext&, state::AppState& s, world::WorldCache& c, std::uint32_t chunk,
         std::vector<std::string> placements, std::vector<std::uint32_t> pieces, std::string name,
         std::string shelf) { return kit_group_save(s, c, chunk, placements, pieces, name, shelf); },
      app, world, arg<std::uint32_t>("chunk"), arg<std::vector<std::string>>("placements"),
      arg<std::vector<std::uint32_t>>("pieces"), arg<std::string>("name"), arg<std::string>("shelf"));
}

}  // namespace tw::editor::commands
