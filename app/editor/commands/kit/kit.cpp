/*
 * Lists, draws and adds the kit's prefabs, the building pieces kept in a project, and its stock
 * items, which are cut from chunks of the open disc. Prefab calls find the project folder first
 * and read records from its prefabs folder. Stock calls read the item's chunk, cut a prefab from
 * it through KitTools, and either save it into the project or draw a thumbnail. Work that writes
 * into the project holds the app's edit lock, while stock thumbnails sit in a process-wide cache
 * behind a lock of their own. Failures travel back as a code with a sentence.
 */
#include "editor/commands/kit/kit.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string_view>
#include <system_error>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "editor/state/named_mutex.hpp"
#include "editor/world/world_cache.hpp"
#include "tw-core/disc/image.hpp"
#include "tw-core/disc/utf8.hpp"
#include "tw-core/error/edit_error.hpp"
#include "tw-core/fs/open_disc.hpp"
#include "tw-core/fs/read_file.hpp"
#include "tw-core/house/kit_log.hpp"
#include "tw-core/house/styles.hpp"
#include "tw-core/kit/capture.hpp"
#include "tw-core/kit/picture.hpp"
#include "tw-core/kit/place.hpp"
#include "tw-core/kit/scene_store.hpp"
#include "tw-core/kit/seal.hpp"
#include "tw-core/project/project.hpp"

namespace tw::editor::commands {

namespace fs = std::filesystem;
namespace kit = core::kit;
using core::Bytes;
using core::CommandError;
using core::CommandResult;

namespace {

constexpr std::string_view kStockPrefix = "stock-";

// The stock item "crate" becomes the prefab id "stock-crate". kit_stock and kit_stock_add both
// build the id here, so the listing finds what the add saved.
std::string stock_prefab_id(std::string_view stock_id) { return std::string(kStockPrefix) + std::string(stock_id); }

// The whole file, or none when it can't be read.
std::optional<Bytes> read_whole(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  // A missing file is the ordinary case for a picture not drawn yet; the none sends prefab_picture
  // on to draw it.
  if (!in) return std::nullopt;
  Bytes bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) return std::nullopt;
  return bytes;
}

// The picture file `suffix` of prefab `id`, served as stored or drawn from
// the record and written back.
CommandResult<Bytes> prefab_picture(state::AppState& app, const std::string& id, std::string_view suffix,
                                    const std::function<std::optional<Bytes>(const kit::Prefab&)>& draw,
                                    std::string_view undrawn) {
  // Without a project there is no folder to look in, so that refusal comes before the id is even
  // checked.
  auto project = kit_project_dir(app);
  if (!project) return std::unexpected(std::move(project.error()));
  const fs::path folder = kit::prefabs_folder(*project);
  // The id rule first: "../x" names no file of the folder and is never opened.
  auto file = kit::prefab_file(folder, id, suffix);
  if (!file) return std::unexpected(std::move(file.error()));
  // A stored picture is served without a look at the record, and without the edit lock. Code that
  // changes a record therefore has to replace its pictures too, or the old ones go on being
  // served.
  if (auto stored = read_whole(*file)) return std::move(*stored);
  // Drawing it writes into the project: one writer at a time.
  const state::EditLock edit = app.lock_edits();
  // Read under the lock, so another holder of it can't change the record between this read and the
  // write of the picture drawn from it.
  auto prefab = kit::load_prefab(folder, id);
  if (!prefab) return std::unexpected(std::move(prefab.error()));
  std::optional<Bytes> picture = draw(*prefab);
  if (!picture) return std::unexpected(CommandError{"PREFAB_PREVIEW", std::string(undrawn)});
  // The picture is answered even when it can't be kept.
  (void)core::disc::write_file_atomic(*file, *picture);
  return std::move(*picture);
}

// Process-wide stock thumbnails by disc and entry, of the disc drawn for last.
struct ThumbKey {
  // Part of the key because one stock id can look different on another disc, so a thumbnail is
  // never served across discs.
  core::disc::DiscKey disc;
  std::string id;
  friend auto operator<=>(const ThumbKey&, const ThumbKey&) = default;
};
using ThumbCache = std::map<ThumbKey, std::shared_ptr<const Bytes>>;
// A function-local static is built on first use, and the language makes that safe when several
// threads arrive at once.
state::NamedMutex<ThumbCache>& stock_thumbs() {
  static state::NamedMutex<ThumbCache> thumbs{"thumbs lock"};
  return thumbs;
}

// Refuses here when no disc is open, so that callers can dereference the handle they get without
// testing it again.
CommandResult<state::DiscHandle> stock_disc(state::AppState& app) {
  // With a base mounted the open disc is the base's own image.
  state::DiscHandle disc = app.current_disc();
  if (!disc) return std::unexpected(CommandError{"NO_DISC", "No disc is open."});
  return disc;
}

// Joins several lambdas into one visitor for std::visit. The using line brings each base's call
// operator into one overload set; without it a call would be ambiguous between the bases.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
// Deduces the lambda types from the braces, as they have no names that could be written out.
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

// Shared end of the three capturing cases: names the prefab after the stock item and turns the
// kit's edit error into a command error.
CommandResult<kit::Prefab> capture(const kit::StockItem& item, const core::edit::ChunkModel& model,
                                   std::uint32_t chunk, kit::CellRect area, const kit::CaptureOptions& options,
                                   const core::vram::Vram& vram) {
  return core::to_command_result(kit::capture_prefab(model, chunk, area, item.name, options, &vram));
}

}  // namespace

// Picks the cut by the kind of source the item holds. std::visit needs a case for each kind and
// one return type for them all, so a new kind of source fails to compile until it gets a lambda
// here.
CommandResult<kit::Prefab> build_stock_prefab(const kit::StockItem& item, const core::edit::ChunkModel& model,
                                              const core::vram::Vram& vram) {
  using Source = kit::StockSource;
  return std::visit(
      Overloaded{
          [&](const Source::Prop& p) {
            kit::CaptureOptions options;
            options.objects = true;
            options.skip_ground = true;
            // A prop is one cell, so that cell is given as both corners of the area; bounds
            // include both ends.
            return capture(item, model, p.chunk, {p.col, p.row, p.col, p.row}, options, vram);
          },
          [&](const Source::Area& a) {
            kit::CaptureOptions options;
            options.skip_ground = true;
            options.edges_inclusive = true;
            return capture(item, model, a.chunk, a.area, options, vram);
          },
          [&](const Source::Room& r) -> CommandResult<kit::Prefab> {
            // A room is chosen by polygon and not by area: room_polygons works out which pieces
            // and furniture belong to the cells, and the capture then takes those keys.
            auto polygons =
                room_polygons(core::edit::find_room_pieces(model), core::edit::find_chunk_props(model), r.area);
            if (!polygons) {
              return std::unexpected(CommandError{
                  "STOCK_EMPTY", fmt::format("No piece of chunk {}'s rooms stands at cells {}..{} × {}..{}.", r.chunk,
                                             r.area.c0, r.area.c1, r.area.r0, r.area.r1)});
            }
            kit::CaptureOptions options;
            options.polygons = std::move(*polygons);
            // The area is the whole chunk, cells 0 to 127, since the polygon list already does the
            // narrowing and a room may reach past its listed cells.
            return capture(item, model, r.chunk, {0, 0, 127, 127}, options, vram);
          },
          [&](const Source::HousePart& h) -> CommandResult<kit::Prefab> {
            // A house part is built new from the chunk's texture page instead of being captured,
            // so neither the geometry of the model nor the vram is used.
            return core::to_command_result(core::house::build_house_part(
                h.part, static_cast<kit::Roof>(h.roof), core::house::page_source_from_page(model.page)));
          },
      },
      item.source.value);
}

// The drawing and cutting steps as a set of functions. The calls below take the set as a
// parameter, so a caller can pass other functions; the registered commands pass this one.
const KitTools& kit_tools() {
  static const KitTools tools{
      .plan = [](const kit::Prefab& p, std::uint32_t ppc) { return kit::prefab_preview_chunk(p, ppc); },
      .view = [](const kit::Prefab& p, std::uint32_t side) { return kit::prefab_view_picture(p, side); },
      .cut_stock = &build_stock_prefab,
  };
  return tools;
}

// Returns a copy of the path and lets go of the project's lock on return. The caller holds no
// claim on the project, which may be closed or changed while the path is in use.
CommandResult<fs::path> kit_project_dir(state::AppState& app) {
  auto slot = app.project().lock();
  if (!*slot) return std::unexpected(kit::kit_no_project_error());
  return (*slot)->folder;
}

// Newest first. This list never fails: no project, no prefabs folder or an unreadable record gives
// fewer rows, not an error.
std::vector<kit::PrefabSummary> kit_prefabs(state::AppState& app) {
  auto project = kit_project_dir(app);
  if (!project) return {};
  const fs::path folder = kit::prefabs_folder(*project);
  // The write time is kept beside the summary just for the sorting and is dropped afterwards.
  struct Kept {
    fs::file_time_type written;
    kit::PrefabSummary summary;
  };
  std::vector<Kept> kept;
  std::error_code ec;
  fs::directory_iterator entries(folder, ec);
  if (ec) return {};
  for (const fs::directory_entry& entry : entries) {
    const fs::path name = entry.path().filename();
    // The folder also holds the .png pictures, which are skipped here.
    if (name.extension() != ".json") continue;
    const std::string stem = name.stem().string();
    // The stem becomes the prefab's id in a text reply, so a file name that isn't UTF-8 can't be
    // listed.
    if (!core::disc::is_valid_utf8(stem)) continue;
    auto prefab = kit::load_prefab(folder, stem);
    if (!prefab) continue;
    std::error_code time_error;
    const fs::file_time_type written = entry.last_write_time(time_error);
    // A record whose time can't be read gets the earliest time there is and so sorts last instead
    // of being dropped.
    kept.push_back({time_error ? fs::file_time_type::min() : written, kit::prefab_summary(stem, *prefab)});
  }
  // Stable, so records written at the same time keep the order in which the folder gave them.
  std::ranges::stable_sort(kept, [](const Kept& a, const Kept& b) { return a.written > b.written; });
  std::vector<kit::PrefabSummary> out;
  out.reserve(kept.size());
  for (Kept& k : kept) out.push_back(std::move(k.summary));
  return out;
}

CommandResult<PrefabShape> kit_prefab_shape(state::AppState& app, const std::string& id) {
  auto project = kit_project_dir(app);
  if (!project) return std::unexpected(std::move(project.error()));
  auto prefab = kit::load_prefab(kit::prefabs_folder(*project), id);
  if (!prefab) return std::unexpected(std::move(prefab.error()));
  // A record whose indices run past its lists is refused, never followed.
  if (auto fits = kit::check_prefab_shape(*prefab); !fits) {
    return std::unexpected(core::to_command_error(std::move(fits.error())));
  }
  PrefabShape shape;
  // Both bounds are cells of the area, hence the + 1: columns 10 to 13 are 4 wide.
  shape.w = prefab->area.c1 - prefab->area.c0 + 1u;
  shape.h = prefab->area.r1 - prefab->area.r0 + 1u;
  shape.pool = prefab->pool;
  shape.polys.reserve(prefab->prims.size());
  for (const kit::PrefabPrim& p : prefab->prims) {
    const auto& idx = p.prim.idx;
    // A quad's indices go across and then across again, so joining them as 0, 1, 2, 3 would cross
    // over itself. Swapping the last two walks round the edge. Other primitives are taken as
    // triangles.
    if (p.prim.n == 4) {  // the outline runs 0, 1, 3, 2
      shape.polys.push_back({idx[0], idx[1], idx[3], idx[2]});
    } else {
      shape.polys.push_back({idx[0], idx[1], idx[2]});
    }
  }
  return shape;
}

// Thumbnail and preview differ in three things: the file suffix, the drawing function and the
// sentence for a failed drawing. The thumbnail is a view fitted to a side length, the preview a
// plan at a fixed number of pixels per cell.
CommandResult<Bytes> kit_prefab_thumb(state::AppState& app, const std::string& id, const KitTools& tools) {
  return prefab_picture(
      app, id, ".thumb.png", [&](const kit::Prefab& p) { return tools.view(p, kPrefabThumbSide); },
      "The thumbnail couldn't be drawn.");
}

CommandResult<Bytes> kit_prefab_preview(state::AppState& app, const std::string& id, const KitTools& tools) {
  return prefab_picture(
      app, id, ".png", [&](const kit::Prefab& p) { return tools.plan(p, kPrefabPlanPixelsPerCell); },
      "The preview couldn't be drawn.");
}

std::vector<StockListing> kit_stock(state::AppState& app) {
  // The catalogue is listed without a project too; the rows then name no prefab.
  std::optional<fs::path> folder;
  if (auto project = kit_project_dir(app)) folder = kit::prefabs_folder(*project);
  std::vector<StockListing> out;
  for (const kit::StockItem& item : kit::stock_catalogue()) {
    StockListing row;
    row.id = item.id;
    row.name = item.name;
    row.category = std::string(item.category);
    row.chunk = kit::stock_item_chunk(item);
    if (item.part) row.part = std::string(*item.part);
    if (item.roof) row.roof = std::string(*item.roof);
    if (folder) {
      std::string prefab = stock_prefab_id(item.id);
      std::error_code ec;
      // Just the record's existence is looked at, for speed over the whole catalogue. Whether it
      // is this item's own and of the current revision is decided by kit_stock_add.
      const fs::file_status record = fs::status(*folder / (prefab + ".json"), ec);
      if (!ec && fs::exists(record)) row.prefab = std::move(prefab);
    }
    out.push_back(std::move(row));
  }
  return out;
}

// Collects the polygons of the room that best covers the area: the best piece, the pieces lying
// within its box, and the furniture standing in it. None means that no piece touches the area.
// Positions are 32 units to a cell, with position 0 at the start of cell 64.
std::optional<std::vector<core::edit::PolygonKey>> room_polygons(const std::vector<core::edit::BakedProp>& pieces,
                                                                 const std::vector<core::edit::BakedProp>& props,
                                                                 const kit::CellRect& area) {
  if (pieces.empty()) return std::nullopt;
  // bounds: min x, y, z, then max x, y, z.
  struct Overlap {
    int ox;
    int oz;
  };
  // Rounds down for negatives as well, where plain division rounds towards zero: -1 gives -1 and
  // -33 gives -2. Otherwise the cells on either side of position 0 would be merged.
  auto floor32 = [](int v) { return v >= 0 ? v / 32 : -((-v + 31) / 32); };
  auto overlap = [&](const core::edit::BakedProp& piece) {
    const auto& b = piece.bounds;
    const int first_col = floor32(b[0]) + 64;
    // 2047 is 64 cells less one unit, so a piece that ends exactly on a cell border doesn't claim
    // the next cell. A piece from -64 to 64 covers columns 62 to 65, as (64 + 2047) / 32 is 65.
    const int last_col = floor32(b[3] + 2047);
    const int first_row = floor32(b[2]) + 64;
    const int last_row = floor32(b[5] + 2047);
    // Each value is the number of shared cells less one: 0 means one shared cell, a negative value
    // none. Columns 62 to 65 against an area of 64 to 70 give 65 - 64 = 1, so two columns.
    return Overlap{std::min(last_col, int{area.c1}) - std::max(first_col, int{area.c0}),
                   std::min(last_row, int{area.r1}) - std::max(first_row, int{area.r0})};
  };
  // The number of cells shared, columns times rows. Clamping at -1 turns a miss into 0 on that
  // axis, so two misses can't multiply into a positive score.
  auto score = [](Overlap o) { return static_cast<long>(std::max(o.ox, -1) + 1) * (std::max(o.oz, -1) + 1); };
  std::size_t chosen = 0;
  for (std::size_t i = 1; i < pieces.size(); ++i) {
    const long best = score(overlap(pieces[chosen]));
    const long here = score(overlap(pieces[i]));
    // More shared cells win, then more polygons; if those are equal too, the later piece wins
    // because of the >=.
    if (here > best || (here == best && pieces[i].polygons.size() >= pieces[chosen].polygons.size())) chosen = i;
  }
  const Overlap o = overlap(pieces[chosen]);
  // The loop settles on a piece even when all of them score 0, so the winner still has to be
  // tested for touching the area on both axes.
  if (o.ox < 0 || o.oz < 0) return std::nullopt;

  const auto& box = pieces[chosen].bounds;
  auto i16 = [](int v) { return static_cast<std::int16_t>(v); };
  std::vector<core::edit::PolygonKey> out;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const auto& b = pieces[i].bounds;
    bool inside = true;
    for (int axis = 0; axis < 3; ++axis) {
      // Lets a piece stick out by 2 units on each side: with the box ending at 96, one that ends
      // at 98 belongs to the room and one that ends at 99 doesn't.
      inside = inside && b[axis] >= i16(box[axis] - 2) && b[axis + 3] <= i16(box[axis + 3] + 2);
    }
    // Keys are added in the order of the pieces, so the chosen one isn't necessarily first in the
    // result.
    if (i == chosen || inside) out.insert(out.end(), pieces[i].polygons.begin(), pieces[i].polygons.end());
  }
  for (const core::edit::BakedProp& prop : props) {
    const auto& b = prop.bounds;
    // Both limits must be passed: 150 polygons and a height of 160 is left out, while 150 polygons
    // at a height of 159 stays.
    if (prop.polygons.size() > 149 && b[4] - b[1] > 159) continue;  // a tall big structure, not furniture
    const int cx = (b[0] + b[3]) / 2;
    const int cz = (b[2] + b[5]) / 2;
    // Judged by the centre and not the bounds, so furniture that pokes through a wall still counts
    // as the room's.
    if (cx < box[0] || cx > box[3] || cz < box[2] || cz > box[5]) continue;
    if (b[1] < i16(box[1] - 2)) continue;
    out.insert(out.end(), prop.polygons.begin(), prop.polygons.end());
  }
  return out;
}

// The path shared by adding and by thumbnails: look up the item, read and parse its chunk, cut it,
// then stamp it. It writes nothing and takes no lock, so the caller decides what to hold.
CommandResult<kit::Prefab> stock_item_prefab(state::AppState& app, world::WorldCache& cache,
                                             const state::DiscHandle& disc, const std::string& id,
                                             const KitTools& tools) {
  const std::optional<kit::StockItem> item = kit::find_stock_item(id);
  if (!item) return std::unexpected(CommandError{"STOCK_UNKNOWN", "No stock item " + id + "."});
  const std::uint32_t chunk = kit::stock_item_chunk(*item);
  auto bytes = core::fs::read_disc_file(*disc, "chunk/" + std::to_string(chunk));
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  auto model = core::to_command_result(core::edit::parse_chunk(*bytes));
  if (!model) return std::unexpected(std::move(model.error()));
  // Needs the chunk's raw bytes as well as its number, so the bytes must still be alive after the
  // parse.
  const core::vram::Vram vram = world::chunk_view_vram(cache, app, disc, chunk, *bytes);
  auto prefab = tools.cut_stock(*item, *model, vram);
  if (!prefab) return std::unexpected(std::move(prefab.error()));
  // A cut can succeed and still hold no polygons. Refusing here keeps an empty prefab from being
  // saved or drawn by either caller.
  if (prefab->prims.empty()) return std::unexpected(CommandError{"STOCK_EMPTY", item->name + " came out empty."});
  // Done before the prefab is returned, so the pictures and the saved record both show the sealed
  // interior.
  if (item->category == kit::kStockInteriors) kit::seal_prefab(*prefab, item->id == "crate");
  prefab->category = std::string(item->category);
  // This and the revision are what kit_stock_add compares later to know its own prefab again.
  prefab->stock = item->id;
  prefab->stock_rev = kStockRevision;
  return prefab;
}

// The disc is asked for before the project, so with neither open the answer is NO_DISC. An id not
// in the catalogue is refused further on, by stock_item_prefab.
CommandResult<kit::PrefabSummary> kit_stock_add(state::AppState& app, world::WorldCache& cache, const std::string& id,
                                                const KitTools& tools) {
  auto disc = stock_disc(app);
  if (!disc) return std::unexpected(std::move(disc.error()));
  auto project = kit_project_dir(app);
  if (!project) return std::unexpected(std::move(project.error()));
  const fs::path folder = kit::prefabs_folder(*project);
  const std::string prefab_id = stock_prefab_id(id);
  // From the look at the stored prefab to the write: one writer at a time.
  const state::EditLock edit = app.lock_edits();
  if (auto stored = kit::load_prefab(folder, prefab_id)) {
    // Only this entry's own prefab is reused; a user's record of that id
    // is left to the save, which keeps it.
    if (stored->stock == id && stored->stock_rev >= kStockRevision) return kit::prefab_summary(prefab_id, *stored);
  }
  auto prefab = stock_item_prefab(app, cache, *disc, id, tools);
  if (!prefab) return std::unexpected(std::move(prefab.error()));
  // Drawn before the save, so that the record and its pictures are handed over together. Whether a
  // drawing succeeded isn't checked here, unlike in kit_stock_thumb.
  const kit::PrefabPictures pictures{tools.plan(*prefab, kPrefabPlanPixelsPerCell),
                                     tools.view(*prefab, kPrefabThumbSide)};
  return kit::save_prefab(*project, *prefab, prefab_id, true, pictures);
}

// Needs a disc but no project, and writes no file. The drawing goes through the caller's draw
// function, which decides where the job runs.
CommandResult<Bytes> kit_stock_thumb(
    state::AppState& app, world::WorldCache& cache, const std::string& id, const KitTools& tools,
    const std::function<CommandResult<std::optional<Bytes>>(const DrawJob&)>& draw) {
  auto disc = stock_disc(app);
  if (!disc) return std::unexpected(std::move(disc.error()));
  // Taken from the disc handle held for this call, so the picture is filed under the disc it was
  // cut from even if another is opened meanwhile.
  ThumbKey key{core::fs::disc_key(**disc), id};
  {
    // Held for the lookup alone. The cutting and drawing below run without the lock, so one slow
    // thumbnail doesn't hold up the others.
    auto thumbs = stock_thumbs().lock();
    if (auto found = thumbs->find(key); found != thumbs->end()) return *found->second;
  }
  auto prefab = stock_item_prefab(app, cache, *disc, id, tools);
  if (!prefab) return std::unexpected(std::move(prefab.error()));
  // The job refers to the prefab on this stack, so draw has to finish it, or drop it, before
  // returning.
  auto drawn = draw([&] { return tools.view(*prefab, kPrefabThumbSide); });
  // Two layers of failure: the outer one is draw's own error and is passed on, the inner none
  // means that the picture couldn't be made.
  if (!drawn) return std::unexpected(std::move(drawn.error()));
  if (!*drawn) return std::unexpected(CommandError{"PREFAB_PREVIEW", "The thumbnail couldn't be drawn."});
  auto bytes = std::make_shared<const Bytes>(std::move(**drawn));
  {
    auto thumbs = stock_thumbs().lock();
    // Thumbnails of other discs go first, which keeps the cache to one disc. This has to come
    // before the insertion, which moves the key away.
    std::erase_if(*thumbs, [&](const auto& kept) { return kept.first.disc != key.disc; });
    (*thumbs)[std::move(key)] = bytes;
  }
  // The local shared_ptr keeps the bytes alive, so they can be copied for the reply after the lock
  // is released, even if another call has cleared the entry.
  return *bytes;
}

void register_kit_commands(dispatch::CommandTable& table) {
  using dispatch::arg;
  using dispatch::BinaryReply;
  using dispatch::CallContext;
  // The bindings after each handler fill its parameters in order, following the call context, so
  // the two lists must be changed together.
  constexpr auto app = dispatch::state<state::AppState>("state");
  constexpr auto world = dispatch::state<world::WorldCache>("cache");
  // Wraps picture bytes as a binary reply and passes errors through. The handlers capture it by
  // copy, because they outlive this function.
  auto binary = [](CommandResult<Bytes> r) -> CommandResult<BinaryReply> {
    if (!r) return std::unexpected(std::move(r.error()));
    return BinaryReply{std::move(*r)};
  };
  table.add_inline(
      "kit_prefabs", [](CallContext&, state::AppState& s) { return kit_prefabs(s); }, app);
  table.add_inline(
      "kit_prefab_shape", [](CallContext&, state::AppState& s, std::string id) { return kit_prefab_shape(s, id); },
      app, arg<std::string>("id"));
  table.add_inline(
      "kit_prefab_thumb",
      [binary](CallContext&, state::AppState& s, std::string id) {
        return binary(kit_prefab_thumb(s, id, kit_tools()));
      },
      app, arg<std::string>("id"));
  table.add_inline(
      "kit_prefab_preview",
      [binary](CallContext&, state::AppState& s, std::string id) {
        return binary(kit_prefab_preview(s, id, kit_tools()));
      },
      app, arg<std::string>("id"));
  table.add_inline(
      "kit_stock", [](CallContext&, state::AppState& s) { return kit_stock(s); }, app);
  table.add_inline(
      "kit_stock_add",
      [](CallContext&, state::AppState& s, world::WorldCache& c, std::string id) {
        return kit_stock_add(s, c, id, kit_tools());
      },
      app, world, arg<std::string>("id"));
  // The one asynchronous command here: its drawing job is handed to ctx.blocking, while the lookup
  // and the cut run in the handler itself.
  table.add_async(
      "kit_stock_thumb",
      [binary](CallContext& ctx, state::AppState& s, world::WorldCache& c, std::string id) {
        return binary(kit_stock_thumb(s, c, id, kit_tools(), [&ctx](const DrawJob& job) { return ctx.blocking(job); }));
      },
      app, world, arg<std::string>("id"));
}

}  // namespace tw::editor::commands
