/*
 * Builds a house design's inside, one chunk per storey, and joins it to the chunk the house stands
 * in. build_design_inside gathers pages, furniture and video memory for the core builder; the mesh
 * preview and the check call it with placeholder areas. A kit run enters at place_house_inside,
 * which finds the changed houses, gives out area ids and has write_inside_areas stage chunks,
 * doors, locks, spots, residents and smoke in a scratch copy of the project. The copy's files go
 * back to the caller for one staging, so a failure part-way leaves the project unchanged.
 */
#include "editor/commands/houses/house_inside.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <utility>

#include "editor/commands/world/doors.hpp"
#include "editor/commands/world/spots.hpp"
#include "editor/commands/common/errors.hpp"
#include "editor/commands/gamedata/gamedata.hpp"
#include "editor/commands/houses/house_library.hpp"
#include "editor/commands/scripts/pack_road.hpp"
#include "editor/state/base_read.hpp"
#include "editor/world/serving.hpp"
#include "editor/commands/kit/kit.hpp"
#include "editor/commands/models/render3d.hpp"
#include "editor/state/new_areas.hpp"
#include "editor/project/project_store.hpp"
#include "editor/state/named_mutex.hpp"
#include "editor/world/world_cache.hpp"
#include "tw-core/bytes/bytes.hpp"
#include "tw-core/digest/digest.hpp"
#include "tw-core/edit/area/chunk_ops.hpp"
#include "tw-core/edit/boot/boot_tables.hpp"
#include "tw-core/edit/life/life_scripts.hpp"
#include "tw-core/engine/engine_profile.hpp"
#include "tw-core/house/roof.hpp"
#include "tw-core/npc/pack_header.hpp"
#include "tw-core/save/pack_character.hpp"
#include "tw-core/fs/open_disc.hpp"
#include "tw-core/fs/read_file.hpp"
#include "tw-core/house/inside/swatch.hpp"
#include "tw-core/house/inside/storeys.hpp"
#include "tw-core/house/plan.hpp"
#include "tw-core/house/reports.hpp"
#include "tw-core/kit/prefab_store.hpp"
#include "tw-core/kit/scene_store.hpp"
#include "tw-core/kit/stock.hpp"

namespace tw::editor::commands {

namespace house = core::house;
using core::CommandError;
using core::CommandResult;

namespace {

// The retail areas whose pages carry the interior finishes.
constexpr std::uint32_t kInteriorChunks[] = {324, 327, 330};

// The interior pages of the disc read last: another disc's are let go.
state::NamedMutex<std::map<core::disc::DiscKey, house::InsidePages>>& interior_pages_cache() {
  // C++ initialises a function's static once, even when two threads arrive together. The map holds
  // one disc at most, because load_interior_pages clears it before it stores.
  static state::NamedMutex<std::map<core::disc::DiscKey, house::InsidePages>> cache{"pages lock"};
  return cache;
}

// A chunk's owned texture page in the TIM form the finishes are cut from.
core::container::Tim page_tim(const core::edit::TexturePage& page) {
  core::container::Tim tim;
  tim.flags = page.flags;
  tim.pixels = page.image;
  tim.image = {page.image_rect.x, page.image_rect.y, page.image_rect.w, page.image_rect.h};
  tim.has_clut = page.clut.has_value();
  const std::uint32_t mode = page.flags & 3;
  // The low two bits of the flags give the depth: 0 is 4 bits, 1 is 8, and 2 or 3 count as 16. A
  // page without a palette has nothing to index, so it is taken as 16 bits whatever its mode says.
  tim.bpp = !tim.has_clut || mode >= 2 ? 16 : mode == 1 ? 8 : 4;
  // The rectangle's width counts 16-bit words of video memory, so a width of 64 is 256 pixels at 4
  // bits, 128 at 8 bits and 64 at 16.
  tim.width = std::uint32_t{page.image_rect.w} * (16 / tim.bpp);
  tim.height = page.image_rect.h;
  if (page.clut) {
    tim.clut_rect = {page.clut->rect.x, page.clut->rect.y, page.clut->rect.w, page.clut->rect.h};
    // Two bytes to a palette entry, low byte first as a TIM holds them: 0x7C1F becomes 1F 7C.
    tim.clut.resize(page.clut->entries.size() * 2);
    for (std::size_t i = 0; i < page.clut->entries.size(); ++i) {
      core::store_u16le(tim.clut.data() + 2 * i, page.clut->entries[i]);
    }
  }
  return tim;
}

}  // namespace

CommandResult<house::InsidePages> load_interior_pages(state::AppState& app) {
  auto disc = house_reading_disc(app);
  if (!disc) return std::unexpected(std::move(disc.error()));
  const core::disc::DiscKey key = core::fs::disc_key(**disc);
  {
    auto cache = interior_pages_cache().lock();
    // The pages are copied out while the lock is held, so another disc's store can clear the map
    // without touching the caller's copy.
    if (const auto found = cache->find(key); found != cache->end()) return found->second;
  }
  // Read without the lock: two builds that miss both read, the later store
  // wins; the pages are the same.
  house::InsidePages pages;
  for (const std::uint32_t chunk : kInteriorChunks) {
    auto bytes = core::fs::read_disc_file(**disc, "chunk/" + std::to_string(chunk));
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    auto model = core::edit::parse_chunk(*bytes);
    if (!model) return std::unexpected(core::to_command_error(std::move(model.error())));
    pages.emplace(chunk, page_tim(model->page));
  }
  // Reached after every chunk has been read and parsed. A failure above leaves the cache as it
  // was, and the next call tries again.
  auto cache = interior_pages_cache().lock();
  cache->clear();
  cache->emplace(key, pages);
  return pages;
}

// Collects what build_inside needs: the module map, the interior pages, one prefab for each kind
// of furniture and a way to look up an area's video memory. The areas say which chunk id each
// storey is built for: placeholders for a preview or the check, real ids for a kit run.
CommandResult<house::BuiltInside> build_design_inside(state::AppState& app, world::WorldCache& cache,
                                                      const house::HouseDesign& design,
                                                      const house::StoreyAreas& areas) {
  auto disc = house_reading_disc(app);
  if (!disc) return std::unexpected(std::move(disc.error()));
  const house::ModuleMap map = house::map_wing_modules(design);
  auto pages = load_interior_pages(app);
  if (!pages) return std::unexpected(std::move(pages.error()));
  house::InsideProps props;
  if (design.inside) {
    std::set<std::string, std::less<>> seen;
    for (const house::Furniture& piece : design.inside->furniture) {
      // The insert comes first, so an item is dealt with once however many pieces of it stand in
      // the house. An item without a known footprint gets no prefab and raises no error here.
      if (!seen.insert(piece.item).second || !house::furniture_footprint(piece.item)) continue;
      auto prefab = load_stock_props(app, cache, piece.item);
      if (!prefab) return std::unexpected(std::move(prefab.error()));
      props.emplace(piece.item, std::move(*prefab));
    }
  }
  const state::DiscHandle source = *disc;
  // The storey's own chunk doesn't exist yet while the builder asks, so the video memory is worked
  // out from a blank chunk under the same area id. A null pointer means that the blank chunk
  // couldn't be encoded.
  const house::AreaView view = [&](std::uint32_t area) -> std::shared_ptr<const core::vram::Vram> {
    auto bytes = core::edit::encode_chunk(core::edit::new_blank_chunk(area));
    if (!bytes) return nullptr;
    return std::make_shared<const core::vram::Vram>(world::chunk_view_vram(cache, app, source, area, *bytes));
  };
  auto built = house::build_inside(design, map, areas, *pages, props, view);
  if (!built) return std::unexpected(core::to_command_error(std::move(built.error())));
  return std::move(*built);
}

// Lists the stock items of the Interiors category that have a furniture footprint. The first
// prefab that can't be loaded fails the whole shelf.
CommandResult<std::vector<house::PropEntry>> house_interiors(state::AppState& app, world::WorldCache& cache) {
  std::vector<house::PropEntry> shelf;
  for (const core::kit::StockItem& item : core::kit::stock_catalogue()) {
    if (item.category != "Interiors") continue;
    const auto size = house::furniture_footprint(item.id);
    if (!size) continue;
    auto prefab = load_stock_props(app, cache, item.id);
    if (!prefab) return std::unexpected(std::move(prefab.error()));
    // The size is the furniture table's, where the yard's list takes it from the prefab's summary;
    // the prefab is loaded here for its polygon count.
    shelf.push_back(house::PropEntry{item.id, item.name, size->cols, size->rows,
                                     static_cast<std::uint32_t>(prefab->prims.size())});
  }
  return shelf;
}

CommandResult<core::Bytes> house_inside_preview_mesh(dispatch::CallContext& ctx, state::AppState& app,
                                                     world::WorldCache& cache, const house::HouseDesign& design,
                                                     std::int8_t storey) {
  auto built = build_design_inside(app, cache, design, house::placeholder_storey_areas(design));
  if (!built) return std::unexpected(std::move(built.error()));
  // Points into built, which lives until the function returns, so the blocking job can read the
  // chunk without a copy.
  const house::BuiltStorey* found = nullptr;
  for (const house::BuiltStorey& s : built->storeys) {
    if (s.storey == storey) {
      found = &s;
      break;
    }
  }
  if (!found) return std::unexpected(CommandError{"INSIDE_STOREY", "The house has no such storey."});
  auto mesh = ctx.blocking([&] { return inside_preview_job(found->chunk); });
  if (!mesh) return std::unexpected(std::move(mesh.error()));
  return std::move(*mesh);  // the job's own answer or its failure
}

std::vector<InsidePreview> house_check_inside(state::AppState& app, world::WorldCache& cache,
                                              const house::HouseDesign& design,
                                              std::vector<house::HouseProblem>& problems) {
  std::vector<InsidePreview> stats;
  // A design without an inside adds no problem and no storey.
  if (!design.inside) return stats;
  // The finishes' textures come from the disc: a disc without them leaves the
  // inside unpreviewed, and the design, a plan, still saves.
  if (auto pages = load_interior_pages(app); !pages) {
    problems.push_back(house::HouseProblem{
        false, pages.error().code,
        fmt::format("The disc lacks the textures of the inside finishes, so the inside can't be previewed ({})",
                    pages.error().message),
        std::nullopt});
    return stats;
  }
  // The pages were loaded above to tell missing textures from a failed build; the load in here
  // will as a rule find them in the cache.
  auto built = build_design_inside(app, cache, design, house::placeholder_storey_areas(design));
  if (!built) {
    problems.push_back(house::HouseProblem{true, built.error().code, built.error().message, std::nullopt});
    return stats;
  }
  problems.insert(problems.end(), built->problems.begin(), built->problems.end());
  for (const house::BuiltStorey& s : built->storeys) {
    const auto sizes = core::edit::measure_chunk(s.chunk);
    // A storey that can't be measured is still listed, with a mesh of 0.
    stats.push_back(InsidePreview{s.storey, s.polygons, s.tiles, s.palettes, sizes ? sizes->mesh : 0u});
  }
  return stats;
}

CommandResult<core::Bytes> house_finish_preview(state::AppState& app, const std::string& id) {
  const house::InsideFinish* finish = house::find_inside_finish(id);
  if (!finish) return std::unexpected(CommandError{"ROOM_FINISH", fmt::format("No finish {}.", id)});
  auto disc = house_reading_disc(app);
  if (!disc) return std::unexpected(std::move(disc.error()));
  // Read from the disc and not taken from the page cache, because render_finish_swatch works on
  // the chunk's raw bytes.
  auto bytes = core::fs::read_disc_file(**disc, "chunk/" + std::to_string(finish->chunk));
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  auto png = house::render_finish_swatch(*finish, *bytes);
  if (!png) return std::unexpected(CommandError{"PREFAB_PREVIEW", "The finish couldn't be drawn."});
  return std::move(*png);
}

// Hashes what an inside depends on: the design's JSON text and where the house stands.
// place_house_inside stores the result in the scene and skips a house whose stamp is unchanged.
// Anything new that shapes an inside has to go in here too, and a change to the text's form makes
// the stored stamps differ, so those insides are built again.
std::uint64_t inside_stamp(const house::HouseDesign& design, const core::kit::ScenePlacement& placement) {
  std::string text;
  house::write_house_design_json(design, text);
  core::Bytes bytes(text.begin(), text.end());
  // A byte that can't occur in UTF-8 text, so the end of the design never runs into the
  // placement's bytes.
  bytes.push_back(0xFF);
  bytes.push_back(placement.col);
  bytes.push_back(placement.row);
  bytes.push_back(placement.rot);
  // Taken as unsigned and added low byte first: a lift of -2 is 0xFFFE and goes in as FE FF.
  const auto lift = static_cast<std::uint16_t>(placement.lift);
  bytes.push_back(static_cast<std::uint8_t>(lift & 0xFF));
  bytes.push_back(static_cast<std::uint8_t>(lift >> 8));
  return core::digest::siphash13({}, bytes);
}

// Collects the area ids that the project's insides hold. The edit lock is asked for but not used:
// holding it keeps the scenes from changing between this reading and the handing out of new ids.
CommandResult<std::set<std::uint32_t>> recorded_inside_areas(const state::EditLock&,
                                                             const std::filesystem::path& project,
                                                             std::uint32_t chunk, const core::kit::Scene& scene) {
  std::set<std::uint32_t> taken;
  const auto add = [&](const core::kit::Scene& s) {
    for (const auto& [placement, rec] : s.insides) {
      for (const auto& [storey, area] : rec.areas) taken.insert(area);
    }
  };
  // The run's scene is newer than the stored one of the same chunk, so it is added from the
  // argument and that chunk is passed over below.
  add(scene);
  for (const std::uint32_t other : core::kit::stored_scene_chunks(project)) {
    if (other == chunk) continue;
    auto loaded = core::kit::load_chunk_scene(project, other);
    // One unreadable scene fails the whole gathering: without its ids, its areas could be given to
    // a second house.
    if (!loaded) return std::unexpected(std::move(loaded.error()));
    if (*loaded) add((*loaded)->scene);
  }
  return taken;
}

// Gives every storey an area: the one it had before, else the lowest free id from first on. With
// first 401, taken 401 and 402, and storey 0 at 401 before, the storeys -1, 0 and 1 get 403, 401
// and 404, if the limit allows.
CommandResult<house::StoreyAreas> take_storey_areas(const std::vector<std::int8_t>& storeys,
                                                    const house::StoreyAreas& old, std::set<std::uint32_t>& taken,
                                                    std::uint32_t first) {
  house::StoreyAreas areas;
  std::uint32_t next = first;
  for (const std::int8_t storey : storeys) {
    if (const auto kept = old.find(storey); kept != old.end()) {
      areas.emplace(storey, kept->second);
      continue;
    }
    while (next <= kLastInsideArea && taken.contains(next)) ++next;
    // Tested after the search, so a house whose storeys all keep their ids passes even when no id
    // is free.
    if (next > kLastInsideArea) {
      return std::unexpected(
          CommandError{"AREA_FULL", "Every new-area id is taken: the house has nowhere for its inside."});
    }
    // The set is the caller's, so the next house of the same run sees this id as taken too.
    taken.insert(next);
    areas.emplace(storey, next);
  }
  return areas;
}

namespace {

std::string chunk_file(std::uint32_t area) { return "chunk/" + std::to_string(area); }

// Halves round away from zero, and a value beyond 16 bits stops at the limit instead of wrapping:
// 40000 becomes 32767.
std::int16_t round_clamp(double v) {
  return static_cast<std::int16_t>(std::clamp(std::round(v), -32768.0, 32767.0));
}

// The corner the house's cells count from: the plot's, else the plan's.
std::array<int, 2> plan_origin(const house::HouseDesign& design) {
  if (design.yard) return {design.yard->at[0], design.yard->at[1]};
  const house::PlanBounds bounds = house::design_plan_bounds(design);
  return {bounds.min_x, bounds.min_z};
}

// A point in walk cells of the house's corner, turned and placed in the chunk.
std::array<std::int16_t, 2> house_point_in_chunk(const core::kit::Prefab& prefab,
                                                 const core::kit::ScenePlacement& placement, double x, double z) {
  // The size before any turn, in walk cells, with both end columns counted.
  const double w = prefab.area.c1 - prefab.area.c0 + 1;
  const double h = prefab.area.r1 - prefab.area.r0 + 1;
  double tx = x, tz = z;
  // Turns the point within the footprint so that it stays in the turned one. In a house 12 wide
  // and 8 deep the point (2, 1) goes to (7, 2) after one quarter turn, (10, 7) after two and (1,
  // 10) after three.
  switch (placement.rot & 3) {
    case 1: tx = h - z, tz = x; break;
    case 2: tx = w - x, tz = h - z; break;
    case 3: tx = z, tz = w - x; break;
    default: break;
  }
  // A walk cell is 32 units and the chunk's origin lies in its middle, so cell 0 starts at -2048
  // and cell 64 at 0.
  return {round_clamp((tx + placement.col) * 32 - 2048), round_clamp((tz + placement.row) * 32 - 2048)};
}

// Facings count eighths of a turn, with 0, 2, 4 and 6 for the four sides. Each quarter turn takes
// 2 away and the mask wraps the result: facing 0 turned once is -2, which becomes 6.
std::int16_t turned_facing(int facing, std::uint8_t rot) { return static_cast<std::int16_t>((facing - 2 * rot) & 6); }

// The middle of a plan module in the chunk.
std::array<std::int16_t, 2> module_centre_in_chunk(const house::HouseDesign& design, const core::kit::Prefab& prefab,
                                                   const core::kit::ScenePlacement& placement, house::Cell module) {
  // A module is four walk cells square and the 2 reaches its middle: module 3 in a plan that
  // starts at 1 gives 4 * 2 + 2 = 10.
  const auto [c0, r0] = plan_origin(design);
  return house_point_in_chunk(prefab, placement, 4.0 * (module[0] - c0) + 2, 4.0 * (module[1] - r0) + 2);
}

// The yard end of the cellar hatch at `module`.
core::edit::DoorEnd hatch_in_chunk(std::uint32_t chunk, const house::HouseDesign& design,
                                   const core::kit::Prefab& prefab, const core::kit::ScenePlacement& placement,
                                   house::Cell module, house::Side side) {
  const auto [x, z] = module_centre_in_chunk(design, prefab, placement, module);
  // Twice the side's number matches the facings of house_door_in_chunk as long as Side counts
  // north, east, south, west from 0.
  return {chunk, x, z, turned_facing(2 * static_cast<int>(side), placement.rot)};
}

// The files a scratch view's staging holds: the disc's bytes where it
// dropped a file.
std::vector<project::FileBytes> view_files(state::AppState& view) {
  std::vector<project::FileBytes> files;
  // The ids are copied out in one go, so the list isn't locked while the files are looked up.
  const std::vector<std::string> ids = *view.sandbox()->files.lock();
  for (const std::string& id : ids) {
    const core::SharedBytes bytes = view.overlay_lookup(id);
    // A dropped file has to be passed on as such; left out, the project would keep its staged copy
    // of it.
    files.push_back(bytes ? project::FileBytes{id, *bytes} : project::FileBytes::dropped(id));
  }
  return files;
}

// A kit run's view of the project: a scratch copy with the files of the
// commits before it and of the run itself staged, so the insides read the
// chunk they stand in and the packs as the staging will leave them. What the
// insides stage lands in the copy alone, and joins the run's one staging.
struct InsideView {
  // Declared ahead of the lock on purpose. Members are destroyed in reverse order, so the lock is
  // let go while the state it belongs to still exists.
  std::unique_ptr<state::AppState> state;
  std::unique_ptr<state::EditLock> edit;  // the copy's own, held while it is written
  // Separate from the app's cache, so that what is worked out from the scratch copy's files stays
  // with the copy.
  world::WorldCache cache;
};
CommandResult<void> open_inside_view(InsideView& view, state::AppState& app, std::uint32_t chunk,
                                     const core::kit::ChunkRun& run, std::span<const ChunkCommit> earlier) {
  // The first call does the work and later ones return here. Callers ask just before they write,
  // so a run with nothing to write makes no copy.
  if (view.state) return {};
  view.state = app.capture_game_view({});
  view.edit.reset(new state::EditLock(view.state->lock_edits()));
  std::vector<project::FileBytes> given;
  // A later file replaces an earlier one of the same id, which makes the order below matter: the
  // earlier commits first, then the run's chunk and packs.
  const auto add = [&given](project::FileBytes file) {
    std::erase_if(given, [&](const project::FileBytes& f) { return f.id == file.id; });
    given.push_back(std::move(file));
  };
  for (const ChunkCommit& commit : earlier) {
    for (const project::FileBytes& file : commit.files) add(file);
  }
  add({chunk_file(chunk), run.bytes});
  for (const auto& [pack, bytes] : run.packs) add({"npc/" + std::to_string(pack), bytes});
  auto staged = project::stage_project_files(*view.state, *view.edit, std::move(given), "editor");
  if (!staged) return std::unexpected(std::move(staged.error()));
  // The files staged so far came from the commits and the run. With the list emptied, view_files
  // later names just what the insides wrote.
  view.state->sandbox()->files.lock()->clear();
  return {};
}

// The preset of a built spot; a bed without a wake point is woken in front of it.
SpotAsk spot_ask(const house::Action& action, const std::optional<BedWakingAt>& wake) {
  return std::visit(
      [&](const auto& a) -> SpotAsk {
        using A = std::decay_t<decltype(a)>;
        if constexpr (std::is_same_v<A, house::RestAction>) {
          if (wake) return *wake;
          return core::edit::SpotKind{core::edit::BedSpot{}};
        } else if constexpr (std::is_same_v<A, house::ChestAction>) {
          return core::edit::SpotKind{core::edit::ChestSpot{a.item, a.flag}};
        } else if constexpr (std::is_same_v<A, house::ExamineAction>) {
          return core::edit::SpotKind{core::edit::SignSpot{a.line}};
        } else {
          // The last branch takes whatever kind is left, so a new kind of action needs a branch of
          // its own above unless it has a shop and a line.
          return core::edit::SpotKind{core::edit::ShopSpot{a.shop, a.line}};
        }
      },
      action.value);
}


// The lock of the design's inside that names this door: a front door's
// module and side, a stair's storey and foot; a hatch has none.
const house::Lock* find_door_lock(const house::Inside& inside, const house::InsideDoor& door) {
  // The first lock that names the door wins. A lock on another kind of door gives a null pointer
  // from get_if and is passed over.
  for (const house::Lock& lock : inside.locks) {
    if (const auto* front = std::get_if<house::InsideFrontDoor>(&door.value)) {
      const auto* named = std::get_if<house::FrontDoor>(&lock.door.value);
      if (named && named->at[0] == front->module.x && named->at[1] == front->module.z &&
          named->side == front->side) {
        return &lock;
      }
    } else if (const auto* stair = std::get_if<house::InsideStairLink>(&door.value)) {
      const auto* named = std::get_if<house::StairDoor>(&lock.door.value);
      if (named && named->storey == stair->storey && named->at == stair->foot) return &lock;
    }
  }
  return nullptr;
}

// The floor height under a point, −33 off the floor.
std::int16_t floor_height_at(const core::world::WalkMap& map, core::world::WalkPoint at) {
  const core::world::WalkProbe probed = core::world::probe_walk_cell(map, at.x, at.z);
  if (const auto* floor = std::get_if<core::world::probe::Floor>(&probed)) return floor->height;
  return -33;
}

// A locked door whose trigger went behind the doorway, for its lock actor.
struct HiddenLock {
  // Points into the design's list of locks, so the design has to outlive it.
  const house::Lock* lock = nullptr;
  core::edit::DoorEnd door;  // the outer end as built, its own point
  core::world::WalkPoint trigger;
};

// A locked door linked at its hidden trigger together with its lock actor,
// tried in a copy of the view so that the two land together or neither
// does: a hidden trigger without its actor would keep the Knight out for
// good. `link` or `lock` holds why one of them wasn't made. A walk map that
// can't be built fails it.
struct LockedLink {
  // Three outcomes: linked with both messages empty is a locked door that was staged; linked with
  // lock set means that the actor failed and nothing was kept; not linked means that link says
  // why.
  bool linked = false;
  std::optional<std::string> link;
  std::optional<std::string> lock;
};
CommandResult<LockedLink> stage_locked_door(state::AppState& app, const state::EditLock& edit,
                                            world::WorldCache& cache, const state::DiscHandle& disc,
                                            const DoorPlace& moved, const DoorPlace& inner, const HiddenLock& h,
                                            std::uint32_t ground) {
  LockedLink out;
  // Both steps write to this copy under a lock of its own, so an early return needs no undoing in
  // the app.
  auto trial = app.capture_game_view({});
  const state::EditLock trial_edit = trial->lock_edits();
  // The moved point needn't be reachable from the arrival: only the lock
  // actor walks the Knight there.
  auto linked = stage_door_link(*trial, trial_edit, disc, moved, inner, {}, 0, 0, false);
  if (!linked) {
    out.link = linked.error().message;
    return out;
  }
  out.linked = true;
  auto map = world::load_chunk_walk_map(cache, *trial, disc, h.door.chunk, {});
  if (!map) return std::unexpected(core::to_command_error(map.error()));
  // Measured where the Knight arrives in front of the door. The trigger was chosen for having no
  // floor near it, so its own point would just give -33.
  const std::int16_t height = floor_height_at(*map, door_arrival(DoorPlace::from(h.door)));
  // An eighth of a turn is 512 of 4096 units, and flipping the 2048 bit adds or takes half a turn,
  // so the direction is opposite to the door's: facing 2 is 1024 and becomes 3072.
  const auto dir = static_cast<std::int16_t>(((h.door.facing & 7) * 512) ^ 2048);
  const std::string script = core::edit::life::locked_door_script_source(
      h.lock->flag, h.lock->key ? core::edit::life::kKeyItem : 0, h.lock->key.value_or(0),
      {h.trigger.x, height, h.trigger.z, dir});
  const core::edit::life::InsideLock actor{script, static_cast<std::uint16_t>(h.door.chunk), h.door.x, height,
                                           h.door.z};
  if (auto staged = stage_house_actor(*trial, trial_edit, disc, h.door.chunk, ground, actor); !staged) {
    out.lock = staged.error().message;
    return out;
  }
  // The one place where the trial reaches the app. The link's files and the pack with the actor
  // join in a single staging.
  auto joined = project::stage_project_files(app, edit, view_files(*trial), "editor");
  if (!joined) return std::unexpected(std::move(joined.error()));
  return out;
}

constexpr const char* kLockAllRound =
    "the Knight can walk all round the doorway, so there's nowhere to keep its way in from him.";

}  // namespace

core::edit::DoorEnd house_door_in_chunk(std::uint32_t chunk, const house::HouseDesign& design,
                                        const core::kit::Prefab& prefab,
                                        const core::kit::ScenePlacement& placement, house::Module module,
                                        house::Side side) {
  const auto [c0, r0] = plan_origin(design);
  double x = 4.0 * (module.x - c0), z = 4.0 * (module.z - r0);
  int facing = 0;
  // The door's point lies half a walk cell outside the module, at the middle of the side. For a
  // module that spans 0 to 4 the north door is at (2, 4.5) and the south door at (2, -0.5), so
  // north is towards greater z.
  switch (side) {
    case house::Side::North: x += 2, z += 4.5, facing = 0; break;
    case house::Side::East: x += 4.5, z += 2, facing = 2; break;
    case house::Side::South: x += 2, z -= 0.5, facing = 4; break;
    case house::Side::West: x -= 0.5, z += 2, facing = 6; break;
  }
  const auto [px, pz] = house_point_in_chunk(prefab, placement, x, z);
  return {chunk, px, pz, turned_facing(facing, placement.rot)};
}

// Music 1 stands in when the design has no inside, names no music, or names one that
// is_inside_music refuses.
std::uint16_t inside_music(const house::HouseDesign& design) {
  if (design.inside && design.inside->music && house::is_inside_music(*design.inside->music)) {
    return *design.inside->music;
  }
  return 1;
}

// One way in for residents, smoke and lock actors: finds the area's NPC pack, puts the actor into
// it and stages the pack. The ground area travels with the actor, and a later write or removal of
// the house finds it by that. Every failure comes back as HOUSE_ACTOR with the failing step's own
// message, ready for the report.
CommandResult<void> stage_house_actor(state::AppState& app, const state::EditLock& edit,
                                      const state::DiscHandle& disc, std::uint32_t area, std::uint32_t ground,
                                      const HouseActor& actor) {
  const auto plain = [](std::string message) {
    return std::unexpected(CommandError{"HOUSE_ACTOR", std::move(message)});
  };
  auto served = world::pack_for_chunk(app, disc, area, [](std::uint16_t) { return false; });
  if (!served) return plain(core::to_command_error(served.error()).message);
  if (!*served) return plain(fmt::format("Chunk {} has no NPC pack.", area));
  const std::uint32_t pack = **served;
  auto packs = read_pack_pair(app, *disc, pack);
  if (!packs) return plain(packs.error().message);
  core::edit::life::InsideActor adding;
  if (const auto* placed = std::get_if<house::PlacedResident>(&actor)) {
    core::edit::life::InsideResident resident{placed->name, placed->line, placed->walk,
                                              static_cast<std::uint16_t>(placed->area), placed->x, placed->height,
                                              placed->z, placed->angle, std::nullopt, placed->slot};
    if (placed->pack != pack) {
      // Dressed as a character of another pack on an actor of this one.
      auto source = state::read_file_via_base(app, *disc, npc_pack_id(placed->pack));
      if (!source) return plain(source.error().message);
      auto character = core::save::extract_pack_character(
          *source, placed->slot, fmt::format("npc/{} · actor {}", placed->pack, placed->slot));
      if (!character) return plain(core::to_command_error(std::move(character.error())).message);
      // Looked for in the retail pack, so the choice doesn't depend on actors the project has
      // added.
      const auto dressable = core::edit::life::find_dressable_actor(packs->retail);
      if (!dressable) {
        return plain(fmt::format("npc/{} has no character to dress as one from npc/{}.", pack, placed->pack));
      }
      resident.character = std::move(*character);
      // From here on the resident's source is the actor of this pack that wears the character, and
      // no longer the slot in the other pack.
      resident.source = *dressable;
    }
    adding = std::move(resident);
  } else if (const auto* smoke = std::get_if<core::edit::life::InsideSmoke>(&actor)) {
    adding = *smoke;
  } else {
    adding = std::get<core::edit::life::InsideLock>(actor);
  }
  const auto profile = core::engine::engine_profile();
  auto added = core::edit::life::add_inside_actors(packs->retail, packs->project, static_cast<std::uint16_t>(ground),
                                                   {std::move(adding)}, state::list_new_areas(app), *profile);
  if (!added) return plain(core::to_command_error(std::move(added.error())).message);
  auto staged = stage_pack(app, edit, *packs, std::move(added->pack));
  if (!staged) return plain(staged.error().message);
  return {};
}

// Each lit hearth or fireplace makes the nearest chimney smoke, if one stands within a module of
// it. A chimney over several fires is listed once.
std::vector<house::Cell> smoking_chimneys(const house::HouseDesign& design) {
  std::vector<house::Cell> out;
  if (!design.inside) return out;
  // Inside cells to half a module at the inside's scale: 100 gives 2 and 150 gives 3. The lower
  // limit of 2 also keeps the division below from dividing by zero.
  const int s = std::max(design.inside->scale / 50, 2);
  for (const house::Furniture& piece : design.inside->furniture) {
    if (!piece.lit || (piece.item != "hearth" && piece.item != "hearth-arched" && piece.item != "fireplace")) continue;
    const auto size = house::furniture_footprint(piece.item);
    if (!size) continue;
    int ex = size->cols, ez = size->rows;
    if (piece.rot % 2 == 1) std::swap(ex, ez);
    // The middle of the piece, brought back to the plan module it stands over. At s = 2 a piece at
    // column 9 that is 4 wide has its middle at 11, and 11 / 2 / 2 in whole numbers is module 2.
    const int mx = ((piece.at[0] + ex / 2) / s) / 2, mz = ((piece.at[1] + ez / 2) / s) / 2;
    const house::Cell* best = nullptr;
    int best_d = 0;
    for (const house::Cell& chimney : design.chimneys) {
      const int dx = std::abs(chimney[0] - mx), dz = std::abs(chimney[1] - mz);
      if (dx > 1 || dz > 1) continue;
      // Strictly nearer is needed to replace the choice, so on a tie the chimney that comes first
      // in the design stays.
      if (!best || dx + dz < best_d) best = &chimney, best_d = dx + dz;
    }
    if (best && std::ranges::find(out, *best) == out.end()) out.push_back(*best);
  }
  return out;
}

// Nothing comes back when the chunk has no pack or its pack can't be read, which is different from
// a count of 0; the caller then writes no note about smoke.
std::optional<std::uint32_t> chunk_smoke_count(state::AppState& app, const state::DiscHandle& disc,
                                               std::uint32_t chunk) {
  auto served = world::pack_for_chunk(app, disc, chunk, [](std::uint16_t) { return false; });
  if (!served || !*served) return std::nullopt;
  auto bytes = state::read_file_via_base(app, *disc, npc_pack_id(**served));
  if (!bytes) return std::nullopt;
  const auto header = core::npc::parse_npc_pack_header(*bytes);
  if (!header) return std::nullopt;
  std::uint32_t count = 0;
  for (const auto& record : header->actors) {
    // The home is compared because a pack can hold actors of other chunks as well.
    if (record.home() == chunk && record.look_kind() == 5) ++count;
  }
  return count;
}

// Stages one house's whole inside in the state it is given, which for a kit run is the scratch
// copy. What goes wrong with a single door, spot, resident or smoking chimney becomes a line in
// the report and the rest carries on. A storey chunk that can't be written, or old links that
// can't be cleared, fail the call.
CommandResult<void> write_inside_areas(state::AppState& app, const state::EditLock& edit, world::WorldCache& cache,
                                       std::uint32_t chunk, const core::kit::ScenePlacement& placement,
                                       const core::kit::Prefab& prefab, const house::HouseDesign& design,
                                       const house::StoreyAreas& areas, house::BuiltInside built,
                                       core::edit::InsideReport& report) {
  const state::DiscHandle disc = app.current_disc();
  if (!disc) return std::unexpected(kNoDisc);
  for (const house::HouseProblem& problem : built.problems) report.problems.push_back(problem.message);

  // The zone that plays the inside's music, and the word its doors carry.
  const std::uint16_t music = inside_music(design);
  // Zone 1 and the word for music 1 stay in force when no zone record can be found or staged.
  std::uint8_t zone = 1;
  std::uint16_t music_word = 0x201;
  auto found = find_or_add_zone_record(app, *disc, static_cast<std::uint8_t>(music));
  if (!found) {
    report.problems.push_back(found.error().message);
  } else if (auto staged = project::stage_project_files(app, edit, std::move(found->result.files), "editor");
             !staged) {
    // The record's files together or none of them: half a record would
    // give some other zone's music.
    report.problems.push_back(staged.error().message);
  } else {
    // Zone and word change together, and only once the record is staged. Music 12 makes the word
    // 0x200 | 0x0C = 0x20C.
    zone = found->zone;
    music_word = static_cast<std::uint16_t>(0x200 | (music & 0xFF));
  }

  for (house::BuiltStorey& storey : built.storeys) {
    // The whole storey belongs to one zone. It has to be filled in before the encoding, because
    // the builder had no zone to give.
    storey.chunk.zones.assign(storey.chunk.zones.size(), zone);
    auto bytes = core::edit::encode_chunk(storey.chunk);
    if (!bytes) return std::unexpected(core::to_command_error(std::move(bytes.error())));
    // The chunks are staged before the doors and spots, since the steps below work on these areas
    // through the same state.
    auto staged = project::stage_project_file(app, edit, chunk_file(storey.area), std::move(*bytes), "editor");
    if (!staged) return std::unexpected(std::move(staged.error()));
  }

  // What an earlier write led into these areas goes first.
  const std::uint32_t ground = areas.contains(0) ? areas.at(0) : 0;
  for (const auto& [storey, area] : areas) {
    auto cleared = clear_chunk_doors_and_spots(app, edit, *disc, area);
    if (!cleared) return std::unexpected(std::move(cleared.error()));
  }
  // Has to come before the new locks, residents and smoke are added: they carry the same ground
  // area, and a later call would take them out again.
  if (auto dropped = drop_area_door_locks(app, edit, *disc, ground); !dropped) {
    return std::unexpected(std::move(dropped.error()));
  }

  std::optional<core::edit::DoorEnd> front;
  for (const house::InsideDoor& door : built.doors) {
    core::edit::DoorEnd outer, inner;
    bool link = false;
    if (const auto* f = std::get_if<house::InsideFrontDoor>(&door.value)) {
      outer = house_door_in_chunk(chunk, design, prefab, placement, f->module, f->side);
      inner = f->inside;
      // The first front door is remembered for two later uses: where a bed wakes the Knight and
      // how high the ground is under the chimneys.
      if (!front) front = outer;
    } else if (const auto* s = std::get_if<house::InsideStairLink>(&door.value)) {
      outer = s->bottom;
      inner = s->top;
      link = true;
    } else {
      const auto& h = std::get<house::InsideHatchLink>(door.value);
      outer = hatch_in_chunk(chunk, design, prefab, placement, h.module, h.side);
      inner = h.cellar;
    }
    DoorPlace a = DoorPlace::from(outer);
    DoorPlace b = DoorPlace::from(inner);
    a.word = music_word;
    // The outer end carries the inside's music. On a stair both ends are inside, so the upper one
    // carries it too; a front door or hatch leads back out and gets 0.
    b.word = link ? music_word : 0;
    // A locked door's trigger goes behind the doorway, where the Knight
    // can't walk into it; its lock actor lets him through.
    std::optional<HiddenLock> hidden;
    if (const house::Lock* lock = design.inside ? find_door_lock(*design.inside, door) : nullptr) {
      const core::world::WalkPoint arrival = door_arrival(a);
      const core::world::WalkPoint extra[] = {arrival};
      auto map = world::load_chunk_walk_map(cache, app, disc, outer.chunk, extra);
      if (!map) {
        report.problems.push_back(fmt::format("The lock: {} The door is left unlocked.",
                                              core::to_command_error(map.error()).message));
      } else {
        const double angle = static_cast<double>(outer.facing) * 0.7853982;
        // Tries points 48 to 112 units behind the door, which is 1.5 to 3.5 walk cells, the
        // nearest first. A point with floor regions near it is passed over, since the Knight could
        // get there. For a door with facing 2 the first try moves x by -48 and leaves z.
        for (const int d : {48, 64, 80, 96, 112}) {
          const core::world::WalkPoint behind{round_clamp(outer.x - d * std::sin(angle)),
                                              round_clamp(outer.z - d * std::cos(angle))};
          const core::world::RegionsNear near = core::world::floor_regions_near(*map, behind.x, behind.z);
          if (std::holds_alternative<std::vector<std::uint32_t>>(near)) continue;
          hidden = HiddenLock{lock, outer, behind};
          break;
        }
        if (!hidden) report.problems.push_back(fmt::format("The lock: {} The door is left unlocked.", kLockAllRound));
      }
      if (hidden) {
        DoorPlace moved = a;
        moved.x = hidden->trigger.x;
        moved.z = hidden->trigger.z;
        // Just the trigger moves. The arrival stays the one worked out from the door's real place,
        // so whoever comes out still stands in front of the doorway.
        moved.arrival = arrival;
        auto locked = stage_locked_door(app, edit, cache, disc, moved, b, *hidden, ground);
        if (!locked) return std::unexpected(std::move(locked.error()));
        if (locked->linked && !locked->lock) {
          // A link counts as two doors, one for each end.
          report.doors += 2;
          ++report.locks;
          continue;
        }
        // A link that failed ends this door. If just the lock actor failed, control falls through
        // to the plain link below, so the door opens without its lock instead of staying shut.
        if (!locked->linked) {
          report.problems.push_back(*locked->link);
          continue;
        }
        report.problems.push_back(fmt::format("The lock: {} The door is left unlocked.", *locked->lock));
      }
    }
    // The last argument is true here and false for a hidden trigger: this one stands where the
    // Knight walks into it, so it has to be reachable from the arrival.
    auto linked = stage_door_link(app, edit, disc, a, b, {}, 0, 0, true);
    if (!linked) {
      report.problems.push_back(linked.error().message);
      continue;
    }
    report.doors += 2;
  }
  // front is set before the linking, so a front door whose link failed isn't reported a second
  // time as missing.
  if (!front) report.problems.push_back("The design has no front door, so nothing leads inside.");

  const core::release::BootExe& exe = cache.entry(app, disc)->exe();
  for (const house::InsideSpot& spot : built.spots) {
    std::optional<BedWakingAt> wake;
    // Applies to a bed in an area the boot tables give no pack, and needs a front door to wake at.
    // In other cases wake stays empty and spot_ask makes a plain bed spot.
    if (std::holds_alternative<house::RestAction>(spot.action.value) &&
        !core::edit::boot::area_pack_of(exe, spot.area) && front) {
      const core::world::WalkPoint at = door_arrival(DoorPlace::from(*front));
      wake = BedWakingAt{static_cast<std::uint16_t>(chunk), at.x, at.z};
      report.notes.push_back(fmt::format(
          "The {} wakes the Knight outside the front door: this base has no area table entry for the house (a "
          "Brimvale base names it), so a rest or a save inside would come back with the house empty.",
          spot.item));
    }
    const SpotPlace where{spot.area, spot.column, spot.row, spot.angle};
    auto added = stage_spot_add(app, cache, edit, disc, where, spot_ask(spot.action, wake), {},
                                static_cast<std::uint16_t>(ground));
    if (!added) {
      report.problems.push_back(fmt::format("The {}: {}", spot.item, added.error().message));
      continue;
    }
    ++report.spots;
  }

  for (const house::PlacedResident& resident : built.residents) {
    if (auto staged = stage_house_actor(app, edit, disc, resident.area, ground, resident); !staged) {
      // The index counts from 0, so the third resident without a name is reported as "Resident 3".
      const std::string label = resident.name.empty() ? fmt::format("Resident {}", resident.index + 1) : resident.name;
      report.problems.push_back(fmt::format("{}: {}", label, staged.error().message));
      continue;
    }
    ++report.residents;
  }

  const std::vector<house::Cell> chimneys = smoking_chimneys(design);
  // Leaving here spares a house without smoke the chimney tops and the walk map.
  if (chimneys.empty()) return {};
  auto tops = house::design_chimney_tops(design);
  if (!tops) return std::unexpected(core::to_command_error(std::move(tops.error())));
  std::int16_t ground_y = -33;
  // The ground recorded with the placement comes first, then the floor in front of the front door;
  // with neither, the height stays at -33.
  if (placement.ground) {
    ground_y = *placement.ground;
  } else if (front) {
    auto map = world::load_chunk_walk_map(cache, app, disc, chunk, {});
    if (!map) return std::unexpected(core::to_command_error(map.error()));
    ground_y = floor_height_at(*map, door_arrival(DoorPlace::from(*front)));
  }
  for (const house::Cell& chimney : chimneys) {
    const auto top = std::ranges::find(*tops, chimney, &house::ChimneyTop::cell);
    if (top == tops->end()) continue;
    const auto [x, z] = module_centre_in_chunk(design, prefab, placement, chimney);
    // Heights get smaller going up, so the chimney's top and the lift are taken off the ground:
    // ground -33, top 300 and lift 20 give -353.
    const auto h = static_cast<std::int16_t>(ground_y - (top->top + placement.lift));
    const core::edit::life::InsideSmoke smoke{static_cast<std::uint16_t>(chunk), x, h, z};
    if (auto staged = stage_house_actor(app, edit, disc, chunk, ground, smoke); !staged) {
      report.problems.push_back(fmt::format("The chimney's smoke: {}", staged.error().message));
      continue;
    }
    ++report.smoke;
  }
  // Two chimneys of the chunk's own and one of the house make 3 and fit; two and two make 4 and
  // bring the note.
  if (const auto own = chunk_smoke_count(app, disc, chunk); own && *own + report.smoke >= 4) {
    report.notes.push_back(fmt::format("Chunk {} has {} chimneys of its own smoking: the game draws {} columns of "
                                       "smoke at once, the chunk's first, so this house's smoke may not show while "
                                       "they're in view.",
                                       chunk, *own, 3));
  }
  return {};
}

// The kit's hook for houses with insides. The first loop goes through the placements and writes
// the insides that are new or changed; the second goes through the records and removes those no
// placement claims any more. Files, reports and the changed scene are returned and nothing is
// staged in the app, so the caller decides when it all lands.
CommandResult<KitInteriors> place_house_inside(state::AppState& app, const state::EditLock& edit,
                                               world::WorldCache& cache, const core::fs::OpenDisc& disc,
                                               std::uint32_t chunk, const core::kit::ChunkRun& run,
                                               std::span<const ChunkCommit> earlier) {
  auto project = kit_project_dir(app);
  if (!project) return std::unexpected(std::move(project.error()));
  KitInteriors out;
  core::kit::Scene scene = run.scene;
  // The ids taken, read when a house first needs one: a run that places no
  // house with an inside reads no other scene.
  std::optional<std::set<std::uint32_t>> taken;
  const auto taken_ids = [&]() -> CommandResult<std::set<std::uint32_t>*> {
    // The pointer leads to the one set of this run, so the ids that take_storey_areas adds are
    // still there for the next house.
    if (taken) return &*taken;
    auto recorded = recorded_inside_areas(edit, *project, chunk, scene);
    if (!recorded) return std::unexpected(std::move(recorded.error()));
    taken = std::move(*recorded);
    // The earlier commits belong to the same staging, so their records are added from the commits
    // themselves and not looked for in the stored scenes.
    for (const ChunkCommit& commit : earlier) {
      for (const auto& [placement, rec] : commit.scene.insides) {
        for (const auto& [storey, area] : rec.areas) taken->insert(area);
      }
    }
    // A new area counts as taken even when no inside claims it.
    for (const std::uint32_t area : state::list_new_areas(app)) taken->insert(area);
    return &*taken;
  };
  const std::uint32_t first = app.first_new_area_id();

  InsideView view;
  // An area no storey keeps loses what leads into it and goes back to the disc's bytes.
  const auto clear_area = [&](std::uint32_t area, core::edit::InsideReport& report) -> CommandResult<void> {
    if (auto opened = open_inside_view(view, app, chunk, run, earlier); !opened) return opened;
    // The links go first and the chunk after them, so no door or spot is left that leads into a
    // reverted area.
    auto cleared = clear_chunk_doors_and_spots(*view.state, *view.edit, disc, area);
    if (!cleared) return std::unexpected(std::move(cleared.error()));
    report.doors += cleared->doors;
    report.spots += cleared->spots;
    auto reverted = project::project_revert(*view.state, *view.edit, chunk_file(area));
    if (!reverted) return std::unexpected(std::move(reverted.error()));
    return {};
  };

  std::set<std::string> seen;
  const std::filesystem::path prefabs = core::kit::prefabs_folder(*project);
  for (const core::kit::ScenePlacement& placed : scene.placements) {
    auto prefab = core::kit::load_prefab(prefabs, placed.prefab);
    if (!prefab || !prefab->design) continue;
    auto design = load_saved_house_design(*project, *prefab->design);
    if (!design || !design->inside) continue;
    // Just the houses that pass the tests above are entered here; the records of all other
    // placements are removed in the second loop.
    seen.insert(placed.id);
    const std::uint64_t stamp = inside_stamp(*design, placed);
    const std::vector<std::int8_t> storeys = house::inside_storey_list(*design);
    const auto old = scene.insides.find(placed.id);
    const house::StoreyAreas before = old != scene.insides.end() ? old->second.areas : house::StoreyAreas{};
    if (old != scene.insides.end() && old->second.key == stamp) {
      // An equal stamp isn't enough to skip the house: the recorded storeys must also be the ones
      // the design lists now, or it is built again.
      std::vector<std::int8_t> kept;
      for (const auto& [storey, area] : before) kept.push_back(storey);
      if (kept == storeys) continue;
    }
    auto ids = taken_ids();
    if (!ids) return std::unexpected(std::move(ids.error()));
    auto areas = take_storey_areas(storeys, before, **ids, first);
    if (!areas) return std::unexpected(std::move(areas.error()));

    core::edit::InsideReport report;
    report.placement = placed.id;
    report.design = *prefab->design;
    for (const auto& [storey, area] : *areas) report.areas.push_back(area);
    // Built before the view is asked for, so a house that can't be built needs no scratch copy of
    // its own.
    auto built = build_design_inside(app, cache, *design, *areas);
    if (!built) {
      // No record: the next run builds it again. An old record stays, its
      // areas still the house's.
      report.problems.push_back(built.error().message);
      out.insides.push_back(std::move(report));
      continue;
    }
    // Takes the counts of what goes with the storeys the house lost, so that the house's own
    // report counts what is written for it.
    core::edit::InsideReport removed;
    for (const auto& [storey, area] : before) {
      if (!areas->contains(storey)) {
        if (auto cleared = clear_area(area, removed); !cleared) return std::unexpected(std::move(cleared.error()));
      }
    }
    if (auto opened = open_inside_view(view, app, chunk, run, earlier); !opened) {
      return std::unexpected(std::move(opened.error()));
    }
    auto written = write_inside_areas(*view.state, *view.edit, view.cache, chunk, placed, *prefab, *design, *areas,
                                      std::move(*built), report);
    if (!written) return std::unexpected(std::move(written.error()));
    // Recorded once the writing has succeeded. The stamp is what lets the next run pass this house
    // over.
    scene.insides[placed.id] = core::kit::InsideRec{*areas, stamp};
    out.insides.push_back(std::move(report));
  }

  for (auto it = scene.insides.begin(); it != scene.insides.end();) {
    if (seen.contains(it->first)) {
      ++it;
      continue;
    }
    core::edit::InsideReport report;
    report.placement = it->first;
    report.removed = true;
    for (const auto& [storey, area] : it->second.areas) {
      report.areas.push_back(area);
      if (auto cleared = clear_area(area, report); !cleared) return std::unexpected(std::move(cleared.error()));
    }
    // Its lock actors, residents and smoke carry its ground floor's area.
    if (const auto ground = it->second.areas.find(0); ground != it->second.areas.end()) {
      // The view is open by now: the ground floor is one of the record's areas, so clear_area has
      // run at least once in the loop above.
      auto dropped = drop_area_door_locks(*view.state, *view.edit, disc, ground->second);
      if (!dropped) return std::unexpected(std::move(dropped.error()));
    }
    out.insides.push_back(std::move(report));
    // erase returns the next record, so this path must not advance the iterator as well.
    it = scene.insides.erase(it);
  }
  // Without a view nothing was written, and the list of files stays empty.
  if (view.state) out.files = view_files(*view.state);
  // The scene goes out just when at least one inside was reported; otherwise its records are
  // unchanged.
  if (!out.insides.empty()) out.scene = std::move(scene);
  return out;
}

dispatch::JsonText house_inside_catalogue(dispatch::CallContext&) {
  return dispatch::JsonText{house::write_inside_catalogue_json()};
}

// Besides the commands this sets the kit's interiors hook, so it has to run before a kit run can
// reach place_house_inside through it.
void register_house_inside_commands(dispatch::CommandTable& table) {
  using dispatch::arg;
  constexpr auto app = dispatch::state<state::AppState>("state");
  constexpr auto world = dispatch::state<world::WorldCache>("cache");
  table.add_async(
      "house_interiors",
      [](dispatch::CallContext&, state::AppState& s, world::WorldCache& c) { return house_interiors(s, c); }, app,
      world);
  table.add_async(
      "house_inside_preview",
      [](dispatch::CallContext& ctx, state::AppState& s, world::WorldCache& c, house::HouseDesign design,
         std::int8_t storey) -> CommandResult<dispatch::BinaryReply> {
        auto mesh = house_inside_preview_mesh(ctx, s, c, design, storey);
        if (!mesh) return std::unexpected(std::move(mesh.error()));
        return dispatch::BinaryReply{std::move(*mesh)};
      },
      app, world, arg<house::HouseDesign>("design"), arg<std::int8_t>("storey"));
  table.add_async(
      "house_finish_preview",
      [](dispatch::CallContext&, state::AppState& s, std::string id) -> CommandResult<dispatch::BinaryReply> {
        auto png = house_finish_preview(s, id);
        if (!png) return std::unexpected(std::move(png.error()));
        return dispatch::BinaryReply{std::move(*png)};
      },
      app, arg<std::string>("id"));
  table.add_inline("house_inside_catalogue", &house_inside_catalogue);
  set_kit_interiors_hook(&place_house_inside);
}

}  // namespace tw::editor::commands
