/*
 * Answers the House workbench's menu requests from the core library's style, preset, prop and
 * room-template tables. What needs disc bytes goes through load_chunk_for_page or
 * load_stock_props, so this code holds no cache of its own. A failure below leaves as a
 * CommandError; where the core returns an empty optional, the function here supplies the code and
 * message. The registration at the end binds each function to a command name and wraps pictures as
 * binary replies.
 */
#include "editor/commands/houses/house_catalogue.hpp"

#include <fmt/format.h>

#include <utility>

#include "editor/commands/houses/house.hpp"
#include "editor/dispatch/glue.hpp"
#include "editor/world/world_cache.hpp"
#include "tw-core/house/checks.hpp"
#include "tw-core/house/plan.hpp"
#include "tw-core/house/presets.hpp"
#include "tw-core/house/styles.hpp"
#include "tw-core/kit/picture.hpp"
#include "tw-core/kit/prefab_store.hpp"
#include "tw-core/kit/stock.hpp"

namespace tw::editor::commands {

namespace house = core::house;
namespace kit = core::kit;
using core::CommandError;
using core::CommandResult;

CommandResult<std::vector<house::HouseStyle>> house_styles(state::AppState& app) {
  std::vector<house::HouseStyle> styles;
  for (const house::StyleDef& style : house::house_style_table()) {
    auto page = load_chunk_for_page(app, style.chunk);
    if (!page) return std::unexpected(std::move(page.error()));
    auto described = house::describe_house_style(style, *page);
    // The core library reports its own error type, so it is converted here; load_chunk_for_page
    // already returns a CommandError and is passed on as it is.
    if (!described) return std::unexpected(core::to_command_error(std::move(described.error())));
    styles.push_back(std::move(*described));
  }
  return styles;
}

namespace {

// Why the yard has no props on this disc, in one sentence that names the
// prop and the chunk it is cut from; the code stays the failure's own.
CommandError yard_prop_failure(const kit::StockItem& item, CommandError error) {
  // This one is about the editor's state and not about a prop, so its message is kept.
  if (error.code == "NO_DISC") return error;
  std::string name = item.name;
  // A catalogue name is a label, but here it stands in the middle of a sentence, so an ASCII
  // capital at its start is lowered: "Barrel" would read "barrel". An empty name or any other
  // first character is left alone.
  if (!name.empty() && name[0] >= 'A' && name[0] <= 'Z') name[0] = static_cast<char>(name[0] - 'A' + 'a');
  const std::uint32_t chunk = kit::stock_item_chunk(item);
  // These two codes choose the sentence that names the prop; any other code is told as a chunk
  // that couldn't be read.
  const bool empty = error.code == "PREFAB_EMPTY" || error.code == "STOCK_EMPTY";
  error.message = empty ? fmt::format("The yard props are cut from the game's own chunks, and this disc has no {} in chunk {}.", name, chunk)
                        : fmt::format("The yard props are cut from the game's own chunks, and this disc's chunk {} couldn't be read.", chunk);
  return error;
}

}  // namespace

CommandResult<std::vector<house::PropEntry>> house_yard_props(state::AppState& app, world::WorldCache& cache) {
  std::vector<house::PropEntry> entries;
  for (const std::string_view id : house::yard_prop_ids()) {
    const std::optional<kit::StockItem> item = kit::find_stock_item(id);
    // An id the stock catalogue doesn't know is passed over, so the list can be shorter than
    // yard_prop_ids().
    if (!item) continue;
    auto prefab = load_stock_props(app, cache, item->id);
    if (!prefab) return std::unexpected(yard_prop_failure(*item, std::move(prefab.error())));
    const kit::PrefabSummary summary = kit::prefab_summary(item->id, *prefab);
    entries.push_back({item->id, item->name, summary.w, summary.h, summary.polygons});
  }
  return entries;
}

CommandResult<core::Bytes> house_prop_preview(state::AppState& app, world::WorldCache& cache, const std::string& id) {
  auto prefab = load_stock_props(app, cache, id);
  if (!prefab) return std::unexpected(std::move(prefab.error()));
  std::optional<core::Bytes> picture = kit::prefab_preview_chunk(*prefab, 8);
  if (!picture) return std::unexpected(CommandError{"PREFAB_PREVIEW", "The preview couldn't be drawn."});
  return std::move(*picture);
}

// The design is taken const and the furnished result is returned, so nothing is stored here: the
// caller decides what to keep.
CommandResult<house::RoomTemplateResult> house_room_template(const house::HouseDesign& design, std::int8_t storey,
                                                             std::array<std::uint16_t, 2> key,
                                                             const std::string& template_id,
                                                             const std::vector<std::uint16_t>& flags) {
  const house::RoomTemplate* room = house::find_room_template(template_id);
  if (!room) return std::unexpected(CommandError{"ROOM_TEMPLATE", fmt::format("No template {}.", template_id)});
  // The modules are mapped afresh on every call, so the room key is matched against the plan as it
  // is now. A key taken before the walls were changed can therefore end as ROOM_UNKNOWN.
  const house::ModuleMap map = house::map_wing_modules(design);
  auto filled = house::apply_room_template(design, map, storey, key, *room, &house::furniture_footprint, flags);
  if (!filled) return std::unexpected(CommandError{"ROOM_UNKNOWN", "That room isn't in the design any more."});
  return std::move(*filled);
}

void register_house_catalogue_commands(dispatch::CommandTable& table) {
  using dispatch::arg;
  using dispatch::BinaryReply;
  using dispatch::CallContext;
  constexpr auto app = dispatch::state<state::AppState>("state");
  constexpr auto world = dispatch::state<world::WorldCache>("cache");
  table.add_inline(
      "house_styles",
      [](CallContext&, state::AppState& s) -> CommandResult<std::vector<house::HouseStyle>> { return house_styles(s); },
      app);
  table.add_inline(
      "house_presets",
      [](CallContext&) -> CommandResult<std::vector<house::HousePreset>> { return house::build_house_presets(); });
  // The props are cut from their chunks on the first call; the cache serves
  // every later one.
  table.add_async(
      "house_yard_props",
      [](CallContext&, state::AppState& s, world::WorldCache& c) -> CommandResult<std::vector<house::PropEntry>> {
        return house_yard_props(s, c);
      },
      app, world);
  table.add_inline(
      "house_prop_preview",
      [](CallContext&, state::AppState& s, world::WorldCache& c, std::string id) -> CommandResult<BinaryReply> {
        auto picture = house_prop_preview(s, c, id);
        // The two results carry different value types, so the error has to be moved into a new
        // unexpected.
        if (!picture) return std::unexpected(std::move(picture.error()));
        return BinaryReply{std::move(*picture)};
      },
      app, world, arg<std::string>("id"));
  table.add_inline(
      "house_room_template",
      [](CallContext&, house::HouseDesign design, std::int8_t storey, std::array<std::int16_t, 2> key,
         std::string template_id, std::vector<std::uint16_t> flags) -> CommandResult<house::RoomTemplateResult> {
        // The command takes the key as signed numbers and the core as unsigned ones. The cast
        // wraps modulo 65536, so -1 becomes 65535 and 3 stays 3.
        return house_room_template(design, storey,
                                   {static_cast<std::uint16_t>(key[0]), static_cast<std::uint16_t>(key[1])},
                                   template_id, flags);
      },
      arg<house::HouseDesign>("design"), arg<std::int8_t>("storey"), arg<std::array<std::int16_t, 2>>("key"),
      arg<std::string>("template"), arg<std::vector<std::uint16_t>>("flags"));
}

}  // namespace tw::editor::commands
