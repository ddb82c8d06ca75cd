/*
 * Turns a house design into a built prefab with its budget, and from there into the check reply,
 * the preview mesh and the camera's view of the house. Style pages, yard props and video memory
 * are read from the open disc, then handed to the core house builder; the outside camera view
 * places the result on a scratch chunk. Three process-wide caches hold pages, props and the last
 * camera scene. Each is locked only to look up or to store, so slow reads and builds run unlocked
 * and two callers may do the same work twice. register_house_commands puts it all behind named
 * commands.
 */
#include "editor/commands/houses/house.hpp"

#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <utility>

#include "editor/commands/houses/house_catalogue.hpp"
#include "editor/commands/houses/house_cost.hpp"
#include "editor/commands/houses/house_inside.hpp"
#include "editor/commands/houses/house_library.hpp"
#include "editor/commands/kit/kit.hpp"
#include "editor/commands/models/render3d.hpp"
#include "editor/dispatch/glue.hpp"
#include "editor/state/named_mutex.hpp"
#include "editor/world/world_cache.hpp"
#include "tw-core/edit/area/chunk_ops.hpp"
#include "tw-core/fs/open_disc.hpp"
#include "tw-core/fs/read_file.hpp"
#include "tw-core/house/builder.hpp"
#include "tw-core/house/checks.hpp"
#include "tw-core/house/inside/storeys.hpp"
#include "tw-core/house/sight.hpp"
#include "tw-core/kit/place.hpp"

namespace tw::editor::commands {
namespace {

namespace house = core::house;
namespace kit = core::kit;
using core::CommandError;
using core::CommandResult;

// The defaulted comparison orders by disc, then by id, which is what lets this be a std::map key.
struct PropKey {
  core::disc::DiscKey disc;
  std::string id;
  friend auto operator<=>(const PropKey&, const PropKey&) = default;
};

// Stock props by disc and entry, of the disc read last.
state::NamedMutex<std::map<PropKey, kit::Prefab>>& props_cache() {
  static state::NamedMutex<std::map<PropKey, kit::Prefab>> cache{"props lock"};
  return cache;
}

// The pages and the village chunk's video memory of one disc, kept while
// the disc and the project's change stamp stay the same: the check runs
// after nearly every edit and reads them once.
struct PageCache {
  // The disc and the stamp apply to the whole cache, not to single pages: when either moves,
  // everything below goes.
  core::disc::DiscKey disc;
  std::uint64_t stamp = 0;
  std::map<std::uint32_t, std::shared_ptr<const house::PageSource>> pages;
  // Null until a design with a yard first needs it; load_yard_props fills it.
  std::shared_ptr<const core::vram::Vram> village_vram;
};

state::NamedMutex<PageCache>& page_cache() {
  static state::NamedMutex<PageCache> cache{"style pages lock"};
  return cache;
}

// The cache as it stands for this disc and stamp, emptied when either moved.
PageCache& current_pages(PageCache& cache, const core::disc::DiscKey& disc, std::uint64_t stamp) {
  // The whole cache is replaced, so pages and video memory can't come from different stamps. The
  // reference returned points into the caller's locked cache and may be used only while that lock
  // is held.
  if (cache.disc != disc || cache.stamp != stamp) cache = PageCache{disc, stamp, {}, {}};
  return cache;
}

}  // namespace

// The shared guard of the loaders here: they get a disc handle that isn't null, or NO_DISC to pass
// on.
CommandResult<state::DiscHandle> house_reading_disc(state::AppState& app) {
  // With a base mounted the open disc is the base's own image.
  state::DiscHandle disc = app.current_disc();
  if (!disc) return std::unexpected(CommandError{"NO_DISC", "No disc is open."});
  return disc;
}

// Gives the caller its own copy of the chunk's page, from the cache or freshly parsed. Failures
// are not cached, so the next call tries the disc again.
CommandResult<house::PageSource> load_chunk_for_page(state::AppState& app, std::uint32_t chunk) {
  auto disc = house_reading_disc(app);
  if (!disc) return std::unexpected(std::move(disc.error()));
  const core::disc::DiscKey which = core::fs::disc_key(**disc);
  // The stamp is taken before the read. If the project changes meanwhile, the page is filed under
  // the old stamp, and a call with the new stamp drops it instead of using it.
  const std::uint64_t stamp = app.change_stamp();
  {
    // The block ends the lock before the disc is read. The page is copied out while the lock still
    // holds.
    auto cache = page_cache().lock();
    const auto& pages = current_pages(*cache, which, stamp).pages;
    if (const auto found = pages.find(chunk); found != pages.end()) return *found->second;
  }
  auto bytes = core::fs::read_disc_file(**disc, "chunk/" + std::to_string(chunk));
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  auto model = core::edit::parse_chunk(*bytes);
  if (!model) return std::unexpected(core::to_command_error(std::move(model.error())));
  auto page = std::make_shared<const house::PageSource>(house::page_source_from_page(model->page));
  auto cache = page_cache().lock();
  // The cache is brought to this disc and stamp again, since another caller may have moved it
  // while the lock was free.
  current_pages(*cache, which, stamp).pages[chunk] = page;
  return *page;
}

// Collects the two pages a build needs: the style's own and the village's. The village page is
// read first, so a missing disc is reported before an unknown style.
CommandResult<house::StylePages> load_style_page(state::AppState& app, const house::HouseDesign& design) {
  auto village = load_chunk_for_page(app, house::kVillageChunk);
  if (!village) return std::unexpected(std::move(village.error()));
  auto style = house::find_house_style(design.style);
  if (!style) return std::unexpected(core::to_command_error(std::move(style.error())));
  house::StylePages pages;
  if ((*style)->chunk == house::kVillageChunk) {
    // A copy, not a move: the village page is still needed for pages.village at the end. Taking
    // the page from the result in hand also spares a second lookup.
    pages.style = *village;
  } else {
    auto own = load_chunk_for_page(app, (*style)->chunk);
    if (!own) return std::unexpected(std::move(own.error()));
    pages.style = std::move(*own);
  }
  pages.village = std::move(*village);
  return pages;
}

// Gives a copy of the prop's prefab, from the cache or newly built. The key is the disc and the
// entry id, without the change stamp the page cache uses.
CommandResult<kit::Prefab> load_stock_props(state::AppState& app, world::WorldCache& cache, const std::string& id) {
  auto disc = house_reading_disc(app);
  if (!disc) return std::unexpected(std::move(disc.error()));
  PropKey key{core::fs::disc_key(**disc), id};
  {
    auto props = props_cache().lock();
    if (const auto found = props->find(key); found != props->end()) return found->second;
  }
  // Built without the lock: two callers that miss both build, the later
  // insert wins.
  auto prefab = stock_item_prefab(app, cache, *disc, id, kit_tools());
  if (!prefab) return std::unexpected(std::move(prefab.error()));
  auto props = props_cache().lock();
  // Props of other discs go before the new one is stored, so the map holds one disc's at a time.
  // This has to come before the key is moved into the map, as the test reads key.disc.
  std::erase_if(*props, [&](const auto& kept) { return kept.first.disc != key.disc; });
  (*props)[std::move(key)] = *prefab;
  return std::move(*prefab);
}

// Loads each distinct prop of the yard once, then the village chunk's video memory. A design
// without a yard gets an empty stock with null video memory, and the disc isn't touched.
CommandResult<house::YardStock> load_yard_props(state::AppState& app, world::WorldCache& cache,
                                                const house::HouseDesign& design) {
  house::YardStock stock;
  if (!design.yard) return stock;
  std::set<std::string> seen;
  for (const house::YardProp& prop : design.yard->props) {
    // Repeats and items that aren't yard props are passed over without an error. For items a, a,
    // b, with a and b both yard props, a is loaded once and b once.
    if (!seen.insert(prop.item).second || !house::is_yard_prop(prop.item)) continue;
    auto prefab = load_stock_props(app, cache, prop.item);
    if (!prefab) return std::unexpected(std::move(prefab.error()));
    stock.props.emplace(prop.item, std::move(*prefab));
  }
  auto disc = house_reading_disc(app);
  if (!disc) return std::unexpected(std::move(disc.error()));
  const core::disc::DiscKey which = core::fs::disc_key(**disc);
  const std::uint64_t stamp = app.change_stamp();
  {
    auto pages = page_cache().lock();
    // Copying the shared_ptr keeps this video memory alive after the lock ends, even if the cache
    // is emptied by another caller.
    stock.vram = current_pages(*pages, which, stamp).village_vram;
  }
  if (stock.vram) return stock;
  const std::string village = "chunk/" + std::to_string(house::kVillageChunk);
  auto bytes = core::fs::read_disc_file(**disc, village);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  // Made from the village chunk's bytes with the lock free; the result is shared with the cache
  // below, not copied.
  stock.vram = std::make_shared<const core::vram::Vram>(
      world::chunk_view_vram(cache, app, *disc, house::kVillageChunk, *bytes));
  auto pages = page_cache().lock();
  current_pages(*pages, which, stamp).village_vram = stock.vram;
  return stock;
}

// Pages, props, prefab, budget, in that order; the first failure ends it. It doesn't run
// list_design_problems itself: house_design_check does that first and stops on an error.
CommandResult<BuiltHouse> check_and_build_design(state::AppState& app, world::WorldCache& cache,
                                                 const house::HouseDesign& design) {
  auto pages = load_style_page(app, design);
  if (!pages) return std::unexpected(std::move(pages.error()));
  auto stock = load_yard_props(app, cache, design);
  if (!stock) return std::unexpected(std::move(stock.error()));
  auto prefab = house::build_house_prefab(design, *pages, *stock);
  if (!prefab) return std::unexpected(core::to_command_error(std::move(prefab.error())));
  // The budget is worked out from the finished prefab, so this must come before the prefab is
  // moved into the reply.
  auto budget = house::compute_house_budget(design, *prefab, *pages);
  if (!budget) return std::unexpected(core::to_command_error(std::move(budget.error())));
  return BuiltHouse{std::move(*prefab), *budget};
}

// Builds the design and stands it in the middle of a new flat chunk, in memory only. The caller
// gets the chunk, the house and the cell its corner was put on.
CommandResult<ScratchHouse> house_scratch_chunk(state::AppState& app, world::WorldCache& cache,
                                                const house::HouseDesign& design, std::uint32_t chunk) {
  const state::DiscHandle disc = app.current_disc();
  if (!disc) return std::unexpected(CommandError{"NO_DISC", "No disc is open."});
  auto built = check_and_build_design(app, cache, design);
  if (!built) return std::unexpected(std::move(built.error()));
  // The two zeros are the column and row, set below once the house's size is known.
  ScratchHouse scratch{core::edit::new_flat_ground_chunk(chunk), std::move(*built), 0, 0};
  // The bytes are those of the bare ground, encoded before the house is placed; the video memory
  // for the placing is made from them.
  auto bytes = core::edit::encode_chunk(scratch.chunk);
  if (!bytes) return std::unexpected(core::to_command_error(std::move(bytes.error())));
  const kit::CellRect& area = scratch.house.prefab.area;
  // The area's corners are both inclusive, hence the + 1: c0 = 0 and c1 = 8 make 9 cells.
  const auto w = static_cast<std::uint8_t>(area.c1 - area.c0 + 1), d = static_cast<std::uint8_t>(area.r1 - area.r0 + 1);
  // Centres the house on cell 64, rounding the half down: 9 cells wide starts at 64 - 4 = 60 and
  // ends at 68.
  scratch.col = static_cast<std::uint8_t>(64 - w / 2);
  scratch.row = static_cast<std::uint8_t>(64 - d / 2);
  // The ground level under the house's own cells, or 0 when the lookup gives none.
  const std::int16_t ground =
      kit::group_floor_levels(scratch.chunk, scratch.col, scratch.row, static_cast<std::uint8_t>(scratch.col + w - 1),
                              static_cast<std::uint8_t>(scratch.row + d - 1))
          .value_or(0);
  kit::TextureCache textures;
  textures.vram = std::make_shared<const core::vram::Vram>(world::chunk_view_vram(cache, app, disc, chunk, *bytes));
  const kit::PlacementSpot spot{ground, 0, scratch.col, scratch.row, 0};
  if (auto placed = kit::place_prefab_in_chunk(scratch.chunk, scratch.house.prefab, spot, textures); !placed) {
    return std::unexpected(core::to_command_error(std::move(placed.error())));
  }
  return scratch;
}

// Never fails as a call: what goes wrong ends up in the problems. Any error in the design stops it
// before a build, while problems that aren't errors let it go on.
HouseCheck house_design_check(state::AppState& app, world::WorldCache& cache, const house::HouseDesign& design) {
  HouseCheck reply;
  reply.problems = house::list_design_problems(design);
  for (const auto& p : reply.problems) {
    if (p.error) return reply;
  }
  // Without a disc the design's own problems are still reported, with cost and inside left as they
  // started.
  if (!app.current_disc()) return reply;
  auto built = check_and_build_design(app, cache, design);
  if (!built) {
    // A failed build becomes one more problem marked as an error, with the failure's code and
    // message, so the caller reads a single list.
    reply.problems.push_back(house::HouseProblem{true, built.error().code, built.error().message, std::nullopt});
    return reply;
  }
  reply.cost = built->budget;
  reply.inside = house_check_inside(app, cache, design, reply.problems);
  return reply;
}

namespace {

// What makes two camera scenes the same: the design as JSON text, the storey, and the disc. No
// storey means the outside view, and no disc is a key value of its own.
struct SceneKey {
  std::string design;
  std::optional<std::int8_t> storey;
  std::optional<core::disc::DiscKey> disc;
  friend bool operator==(const SceneKey&, const SceneKey&) = default;
};

// The scene is shared and const, so a caller still tracing or meshing it keeps it after the cache
// has moved on.
struct CachedScene {
  SceneKey key;
  std::shared_ptr<const house::CameraScene> scene;
};

// Holds one scene, the last one stored; asking for another storey or an edited design replaces it.
state::NamedMutex<std::optional<CachedScene>>& camera_cache() {
  static state::NamedMutex<std::optional<CachedScene>> cache{"camera lock"};
  return cache;
}

// With a storey, the scene is that storey's chunk with the spans of its pieces; without one, the
// house on a scratch chunk, with no spans.
CommandResult<house::CameraScene> build_camera_scene(state::AppState& app, world::WorldCache& cache,
                                                     const house::HouseDesign& design,
                                                     std::optional<std::int8_t> storey) {
  constexpr std::uint32_t kScratchArea = 1328;
  if (storey) {
    house::StoreyAreas areas;
    std::uint32_t area = kScratchArea;
    // The inside is built as a whole even for one storey, so each storey gets its own number,
    // counting up: two storeys take 1328 and 1329.
    for (const std::int8_t s : house::inside_storey_list(design)) areas[s] = area++;
    auto built = build_design_inside(app, cache, design, areas);
    if (!built) return std::unexpected(std::move(built.error()));
    for (auto& built_storey : built->storeys) {
      if (built_storey.storey != *storey) continue;
      // Inside, the bounds are the full 0 to 127 both ways, in the order first column, first row,
      // last column, last row.
      house::CameraScene scene{std::move(built_storey.chunk), {}, {0, 0, 127, 127}};
      for (const auto& piece : built_storey.pieces)
        scene.spans.push_back({static_cast<std::uint32_t>(piece.index), piece.first_group, piece.end_group});
      return scene;
    }
    // Reached when the design has no inside storey of that number.
    return std::unexpected(CommandError{"INSIDE_STOREY", "The house has no such storey."});
  }
  auto scratch = house_scratch_chunk(app, cache, design, kScratchArea);
  if (!scratch) return std::unexpected(std::move(scratch.error()));
  const kit::CellRect& area = scratch->house.prefab.area;
  // Here w and d are one less than the number of cells, unlike in house_scratch_chunk, so col + w
  // is the house's last column.
  const int w = area.c1 - area.c0, d = area.r1 - area.r0;
  const int col = scratch->col, row = scratch->row;
  // Twelve cells before the house, but not below 1: a house at 60 gives 48, one at 8 gives 1.
  const auto first = [](int v) { return static_cast<std::uint8_t>(std::max(std::max(v - 12, 0), 1)); };
  // Twelve cells past the house's last cell, capped at 115 + 11 = 126. With v = 60 and size = 8
  // the last cell is 68, and min(69, 115) + 11 gives 80.
  const auto last = [](int v, int size) { return static_cast<std::uint8_t>(std::min(v + size + 1, 115) + 11); };
  return house::CameraScene{std::move(scratch->chunk), {}, {first(col), first(row), last(col, w), last(row, d)}};
}

}  // namespace

// Finds the scene in the cache or builds and stores it. A failed build stores nothing and leaves
// the earlier scene in place.
CommandResult<std::shared_ptr<const house::CameraScene>> camera_sight_run(state::AppState& app,
                                                                         world::WorldCache& cache,
                                                                         const house::HouseDesign& design,
                                                                         std::optional<std::int8_t> storey) {
  SceneKey key{{}, storey, {}};
  // The design is compared by its written text, so any edit that shows in the JSON makes a new
  // scene.
  house::write_house_design_json(design, key.design);
  if (const state::DiscHandle disc = app.current_disc()) key.disc = core::fs::disc_key(*disc);
  {
    // Unlocked again before the build, which can be slow; the new scene is stored under a lock of
    // its own.
    auto held = camera_cache().lock();
    if (*held && (*held)->key == key) return (*held)->scene;
  }
  auto scene = build_camera_scene(app, cache, design, storey);
  if (!scene) return std::unexpected(std::move(scene.error()));
  auto shared = std::make_shared<const house::CameraScene>(std::move(*scene));
  *camera_cache().lock() = CachedScene{std::move(key), shared};
  return shared;
}

// The yaw is used only in the trace and isn't part of the scene's key, so turning the camera
// reuses the scene already built.
CommandResult<house::CameraSight> house_camera_sight(state::AppState& app, world::WorldCache& cache,
                                                    const house::HouseDesign& design,
                                                    std::optional<std::int8_t> storey, std::int16_t yaw) {
  auto scene = camera_sight_run(app, cache, design, storey);
  if (!scene) return std::unexpected(std::move(scene.error()));
  return house::trace_camera_sight(**scene, house::furniture_labels(design), storey.has_value(), yaw);
}

void register_house_commands(dispatch::CommandTable& table) {
  using dispatch::arg;
  using dispatch::BinaryReply;
  using dispatch::CallContext;
  // The names under which the commands' shared state is looked up; all the commands below take
  // both.
  constexpr auto app = dispatch::state<state::AppState>("state");
  constexpr auto world = dispatch::state<world::WorldCache>("cache");
  // The check's whole body runs in its task: it reads pages and props once
  // they are cached and builds a small mesh.
  table.add_async(
      "house_design_check",
      [](CallContext&, state::AppState& s, world::WorldCache& c, house::HouseDesign design) -> CommandResult<HouseCheck> {
        return house_design_check(s, c, design);
      },
      app, world, arg<house::HouseDesign>("design"));
  table.add_async(
      "house_design_preview",
      [](CallContext& ctx, state::AppState& s, world::WorldCache& c,
         house::HouseDesign design) -> CommandResult<BinaryReply> {
        auto pages = load_style_page(s, design);
        if (!pages) return std::unexpected(std::move(pages.error()));
        auto stock = load_yard_props(s, c, design);
        if (!stock) return std::unexpected(std::move(stock.error()));
        // Only the meshing goes to the blocking pool. The job holds references to design, pages
        // and stock, which live in this body until its result is back.
        auto mesh = ctx.blocking([&] { return design_preview_job(design, *pages, *stock); });
        // Two layers to unwrap: the outer result fails when the blocking call does, the inner one
        // when the mesh job itself reports an error.
        if (!mesh) return std::unexpected(std::move(mesh.error()));
        if (!*mesh) return std::unexpected(std::move(mesh->error()));
        return BinaryReply{std::move(**mesh)};
      },
      app, world, arg<house::HouseDesign>("design"));
  // The scene is built (or found) and traced, or meshed, on the blocking pool.
  table.add_async(
      "house_camera_sight",
      [](CallContext& ctx, state::AppState& s, world::WorldCache& c, house::HouseDesign design,
         std::optional<std::int8_t> storey, std::int16_t yaw) -> CommandResult<house::CameraSight> {
        auto sight = ctx.blocking([&] { return house_camera_sight(s, c, design, storey, yaw); });
        if (!sight) return std::unexpected(std::move(sight.error()));
        // The inner result is passed on whole, so an error from the trace or the scene reaches the
        // caller unchanged.
        return std::move(*sight);
      },
      app, world, arg<house::HouseDesign>("design"), arg<std::optional<std::int8_t>>("storey"),
      arg<std::int16_t>("yaw"));
  table.add_async(
      "house_camera_mesh",
      [](CallContext& ctx, state::AppState& s, world::WorldCache& c, house::HouseDesign design,
         std::optional<std::int8_t> storey) -> CommandResult<BinaryReply> {
        auto scene = camera_sight_run(s, c, design, storey);
        if (!scene) return std::unexpected(std::move(scene.error()));
        // Points at the chunk inside the scene but shares ownership of the whole scene, so the
        // chunk survives if the cache takes another scene while the mesh is being made.
        const std::shared_ptr<const core::edit::ChunkModel> chunk(*scene, &(*scene)->chunk);
        // Outside, the scene is the village chunk with the house: its tiles use the village's images.
        ChunkFiles textures;
        // For an inside storey, or with no disc open, the textures stay empty and the mesh job
        // gets them that way.
        if (!storey) {
          if (const state::DiscHandle disc = s.current_disc()) {
            auto files = load_chunk_files(disc, s, house::kVillageChunk);
            if (!files) return std::unexpected(std::move(files.error()));
            textures = std::move(*files);
          }
        }
        auto mesh = ctx.blocking([&] { return camera_mesh_job(chunk, textures); });
        if (!mesh) return std::unexpected(std::move(mesh.error()));
        if (!*mesh) return std::unexpected(std::move(mesh->error()));
        return BinaryReply{std::move(**mesh)};
      },
      app, world, arg<house::HouseDesign>("design"), arg<std::optional<std::int8_t>>("storey"));
  // The library, catalogue and kit commands join the same table here, so one call to this function
  // registers them too.
  register_house_library_commands(table);
  register_house_catalogue_commands(table);
  register_kit_place_cost_command(table);
  register_kit_build_house_command(table);
}

}  // namespace tw::editor::commands
