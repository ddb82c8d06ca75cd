#pragma once
// The project's library of house designs: one design file per house in the
// project's `houses` folder (houses/<id>.json, pretty JSON) and beside each
// the construction kit's prefab `house-<id>` that areas place.
//
// Saving builds the house, rebuilds every chunk whose kit scene places it
// with the new prefab, and only when all of them took it writes the design
// and the prefab (each through a temporary file) and stages every rebuilt
// chunk in one write; anything failing on the way puts the design, the
// prefab and the scenes back as they were. Save, import and delete hold the
// project's edit lock and then "house library lock" for their whole run, so
// two writers never decide on the same old files or take one fresh id.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "editor/commands/kit/kit.hpp"
#include "editor/dispatch/command_table.hpp"
#include "editor/state/app_state.hpp"
#include "editor/state/output_path.hpp"
#include "tw-core/error/core_error.hpp"
#include "tw-core/house/design.hpp"
#include "tw-core/json/fields.hpp"
#include "tw-core/kit/prefab_store.hpp"
#include "tw-core/project/documents.hpp"

namespace tw::editor::world {
class WorldCache;
}

namespace tw::editor::commands {

// House files larger than this are refused before they are read.
inline constexpr std::uintmax_t kMaxHouseFileBytes = 4u * 1024u * 1024u;

struct PlacedCount {
  std::uint32_t chunk = 0;
  std::uint32_t count = 0;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<PlacedCount>("PlacedCount", field("chunk", &PlacedCount::chunk),
                               field("count", &PlacedCount::count));
  }
  friend bool operator==(const PlacedCount&, const PlacedCount&) = default;
};

// One design of the library as the workbench lists it.
struct HouseListItem {
  std::string id;
  std::string name;
  std::string chip;                   // the plan's summary, "3 × 2 · 1 storey"
  std::optional<std::string> prefab;  // "house-" + id when its prefab record exists
  std::vector<PlacedCount> placed;    // chunks whose scene places the prefab, ascending
  std::uint64_t modified = 0;         // the design file's write time in ms since 1970, 0 unknown

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<HouseListItem>("HouseListItem", field("id", &HouseListItem::id),
                                 field("name", &HouseListItem::name), field("chip", &HouseListItem::chip),
                                 field("prefab", &HouseListItem::prefab), field("placed", &HouseListItem::placed),
                                 field("modified", &HouseListItem::modified));
  }
  friend bool operator==(const HouseListItem&, const HouseListItem&) = default;
};

// The reply of a save and of an import.
struct HouseSaved {
  HouseListItem design;
  core::kit::PrefabSummary prefab;
  std::vector<std::uint32_t> rebuilt;
  std::optional<core::project::ProjectSummary> project;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<HouseSaved>("HouseSaved", field("design", &HouseSaved::design),
                              field("prefab", &HouseSaved::prefab), field("rebuilt", &HouseSaved::rebuilt),
                              field("project", &HouseSaved::project));
  }
  friend bool operator==(const HouseSaved&, const HouseSaved&) = default;
};

// houses/<id>.json read as a design: HOUSE_MISSING "No design {id} in this
// project ({reason})." (also for an id that names no file of the folder,
// before anything is touched), HOUSE_BAD "{path} doesn't parse: {reason}".
core::CommandResult<core::house::HouseDesign> load_saved_house_design(const std::filesystem::path& project,
                                                                      std::string_view id);
HouseListItem house_list_item(const std::filesystem::path& project, const std::string& id,
                              const core::house::HouseDesign& design);

// Newest first; files that aren't designs are left out. Empty without a project.
std::vector<HouseListItem> list_house_designs(state::AppState& app);
core::CommandResult<core::house::HouseDesign> get_house_design(state::AppState& app, std::string_view id);
// `id` none: a fresh id from the design's name (name, name-1, ...), taken by
// creating its file where none is. HOUSE_DESIGN, NO_PROJECT, NO_DISC, IO,
// HOUSE_MISSING for an id naming no file, the build's and the kit's errors,
// and "Chunk N couldn't take the changed house, so nothing was updated: …"
// with the failing rebuild's code.
core::CommandResult<HouseSaved> save_house_design(state::AppState& app, world::WorldCache& cache,
                                                  const std::optional<std::string>& id,
                                                  const core::house::HouseDesign& design, const KitTools& tools);
// HOUSE_PLACED while an area places the house; HOUSE_MISSING for an id that
// can't name a design (a slash, a backslash or a colon); an id naming no
// file removes nothing.
core::CommandResult<void> delete_house_design(state::AppState& app, std::string_view id);
// The refusal of a House workbench draft too large to keep, whether the
// draft reached house_draft_put or was too large for the page's call to
// arrive at all.
core::CommandError house_draft_too_large();
// The house file written to `file` (through a temporary file); needs no
// project. The command checks the user's path with the output guard first;
// a design whose name the import would refuse (`HOUSE_NAME`) is not written.
core::CommandResult<void> export_house_file(const core::house::HouseDesign& design,
                                            const state::CheckedOutputPath& file);
// The file's design saved as a new design. TWHOUSE_BIG for a file over
// kMaxHouseFileBytes (before reading it), IO naming the file for one that
// can't be read or is no regular file, the reader's errors, the save's.
core::CommandResult<HouseSaved> import_house_file(state::AppState& app, world::WorldCache& cache,
                                                  const std::string& path, const KitTools& tools);

void register_house_library_commands(dispatch::CommandTable& table);

}  // namespace tw::editor::commands
