#pragma once
// The construction kit's commands: the project's prefab library (listing,
// shapes, pictures) and the stock catalogue turned into library prefabs.
//
// Prefab files live in the project's `prefabs` folder, beside the game files
// the project stages; a command that writes them holds the project's edit
// lock from its first read of the folder to its write, so two writers never
// decide on the same old file.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "editor/dispatch/command_table.hpp"
#include "editor/dispatch/glue.hpp"
#include "editor/state/app_state.hpp"
#include "tw-core/bytes/bytes.hpp"
#include "tw-core/edit/area/chunk_model.hpp"
#include "tw-core/edit/area/pieces_props.hpp"
#include "tw-core/error/core_error.hpp"
#include "tw-core/json/fields.hpp"
#include "tw-core/kit/prefab_store.hpp"
#include "tw-core/kit/stock.hpp"
#include "tw-core/vram/vram.hpp"

namespace tw::editor::world {
class WorldCache;
}

namespace tw::editor::commands {

// Thumbnails are square pictures of this side; plan pictures take this many
// pixels per cell.
inline constexpr std::uint32_t kPrefabThumbSide = 96;
inline constexpr std::uint32_t kPrefabPlanPixelsPerCell = 8;
// Stock prefabs stored with an older revision than this are built again.
inline constexpr std::uint32_t kStockRevision = 3;

// What the kit's commands draw and cut with. The registered commands use
// kit_tools() (the kit's plan and view pictures, build_stock_prefab); tests
// hand in their own.
struct KitTools {
  // A prefab's plan picture (PNG) at that many pixels per cell, or none.
  std::function<std::optional<core::Bytes>(const core::kit::Prefab&, std::uint32_t)> plan;
  // A prefab's square view picture (PNG) of that side, or none.
  std::function<std::optional<core::Bytes>(const core::kit::Prefab&, std::uint32_t)> view;
  // A stock entry's geometry cut out of its parsed source chunk, drawn with
  // that chunk's video memory.
  std::function<core::CommandResult<core::kit::Prefab>(const core::kit::StockItem&, const core::edit::ChunkModel&,
                                                      const core::vram::Vram&)>
      cut_stock;
};
const KitTools& kit_tools();

// The open project's folder, copied under "project lock"; NO_PROJECT
// "Open or create a project to use the construction kit." without one.
core::CommandResult<std::filesystem::path> kit_project_dir(state::AppState& app);

// Answer of kit_prefab_shape: the footprint, the point pool and one list of
// pool indices per polygon, following its outline (a quad's corners 0, 1, 3, 2).
struct PrefabShape {
  std::uint32_t w = 0;
  std::uint32_t h = 0;
  std::vector<std::array<std::int16_t, 3>> pool;
  std::vector<std::vector<std::uint16_t>> polys;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<PrefabShape>("PrefabShape", field("w", &PrefabShape::w), field("h", &PrefabShape::h),
                               field("pool", &PrefabShape::pool), field("polys", &PrefabShape::polys));
  }
  friend bool operator==(const PrefabShape&, const PrefabShape&) = default;
};

// One entry of kit_stock: a catalogue entry and the project prefab made from it.
struct StockListing {
  std::string id;
  std::string name;
  std::string category;
  std::uint32_t chunk = 0;
  std::optional<std::string> part;
  std::optional<std::string> roof;
  std::optional<std::string> prefab;  // "stock-" + id when the project holds that prefab's record

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<StockListing>("StockListing", field("id", &StockListing::id), field("name", &StockListing::name),
                                field("category", &StockListing::category), field("chunk", &StockListing::chunk),
                                field("part", &StockListing::part), field("roof", &StockListing::roof),
                                field("prefab", &StockListing::prefab));
  }
  friend bool operator==(const StockListing&, const StockListing&) = default;
};

// The project's prefabs, newest record file first; records that don't load
// are left out. Empty without a project or a `prefabs` folder.
std::vector<core::kit::PrefabSummary> kit_prefabs(state::AppState& app);
// PREFAB_BAD for a record whose polygons, tiles or heights don't fit its
// lists, as placement refuses it.
core::CommandResult<PrefabShape> kit_prefab_shape(state::AppState& app, const std::string& id);
// The stored picture's bytes as they are; a missing picture file is drawn
// from the record and written back. An id that can name no file of the
// folder ("../x") is refused before any file is touched.
core::CommandResult<core::Bytes> kit_prefab_thumb(state::AppState& app, const std::string& id, const KitTools& tools);
core::CommandResult<core::Bytes> kit_prefab_preview(state::AppState& app, const std::string& id,
                                                    const KitTools& tools);
// The stock catalogue in its order with the project's prefab of each entry.
std::vector<StockListing> kit_stock(state::AppState& app);

// The stock entry's geometry cut from its parsed source chunk, by its kind:
// the props centred in a cell, the polygons of an area, a room's furniture.
// House parts come from the house designer and are refused here.
core::CommandResult<core::kit::Prefab> build_stock_prefab(const core::kit::StockItem& item,
                                                          const core::edit::ChunkModel& model,
                                                          const core::vram::Vram& vram);

// The polygons a room entry takes: the room piece sharing the most cells
// with `area` (then the one with more polygons, then the later one), every
// piece lying within its box grown by 2 units, and the props standing on
// it whose centre lies over it and which are no tall big structure; none when no
// piece meets the area. `pieces` and `props` in the chunk's order.
std::optional<std::vector<core::edit::PolygonKey>> room_polygons(const std::vector<core::edit::BakedProp>& pieces,
                                                                 const std::vector<core::edit::BakedProp>& props,
                                                                 const core::kit::CellRect& area);

// The stock entry `id` as a prefab: cut from its source chunk of `disc`,
// sealed when it is furniture, marked with its stock id and revision.
// STOCK_UNKNOWN, STOCK_EMPTY, the disc's and the cutter's errors.
core::CommandResult<core::kit::Prefab> stock_item_prefab(state::AppState& app, world::WorldCache& cache,
                                                         const state::DiscHandle& disc, const std::string& id,
                                                         const KitTools& tools);
// Stores the stock entry as the project's prefab "stock-" + id and answers
// its library entry; one already stored at the current revision is answered
// as it is. A prefab of the user's own under that id is kept: PREFAB_TAKEN.
core::CommandResult<core::kit::PrefabSummary> kit_stock_add(state::AppState& app, world::WorldCache& cache,
                                                            const std::string& id, const KitTools& tools);
// The stock entry's 96 × 96 view picture, kept for the process's life per
// disc image and entry. `draw` runs the drawing (the blocking pool for the
// command): its failure is answered as it is.
using DrawJob = std::function<std::optional<core::Bytes>()>;
core::CommandResult<core::Bytes> kit_stock_thumb(
    state::AppState& app, world::WorldCache& cache, const std::string& id, const KitTools& tools,
    const std::function<core::CommandResult<std::optional<core::Bytes>>(const DrawJob&)>& draw);

void register_kit_commands(dispatch::CommandTable& table);

}  // namespace tw::editor::commands
