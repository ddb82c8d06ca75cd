/*
 * Answers the editor's requests for world pictures, chunk views, walks, triggers and pack budgets,
 * and binds each handler to its command name at the end. Chunk views read through project_chunk,
 * which lays the project's files over the disc, while sheets, the index and pack views work on a
 * world cache entry for the open disc. Longer work goes through ctx.blocking, which adds an error
 * layer around the body's own result, so handlers unwrap both before replying. The overview and
 * interiors sheets are kept per size in the entry; the top-down picture is drawn for each call.
 */
#include "editor/commands/world/world.hpp"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "editor/commands/common/errors.hpp"
#include "editor/state/base_read.hpp"
#include "editor/state/new_areas.hpp"
#include "editor/state/output_path.hpp"
#include "editor/world/pack_views.hpp"
#include "editor/world/serving.hpp"
#include "tw-core/fs/read_file.hpp"
#include "tw-core/fs/open_disc.hpp"
#include "tw-core/scene/walk_path.hpp"
#include "tw-core/world/chunk_read.hpp"
#include "tw-core/world/chunk_summary.hpp"

namespace tw::editor::commands {
namespace {

using core::CommandError;
using core::CommandResult;
namespace cw = core::world;

// The same for every interiors sheet, which is why the cache key in interiors_body needs the tile
// size alone.
constexpr std::uint32_t kInteriorColumns = 20;
// Chunks 0 to 523 are the disc's; ids from 1328 on are new areas.
constexpr std::uint32_t kRetailChunks = 524;

// The stored picture of this size, else one drawn now and stored (the later
// of two that drew at once stays). The lock is held for lookup and insert only.
template <class Draw>
core::SharedBytes cached_picture(world::PictureCache& cache, std::uint32_t key, Draw&& draw) {
  {
    // The braces release the lock before draw() runs and before cache.lock() is called again
    // below, which would otherwise happen on a thread that still holds it.
    auto held = cache.lock();
    if (auto found = held->find(key); found != held->end()) return found->second;
  }
  // Shared ownership lets a caller go on using its picture after a later draw of the same key has
  // replaced it in the map.
  auto bytes = std::make_shared<const core::Bytes>(draw());
  (*cache.lock())[key] = bytes;
  return bytes;
}

// The open disc and its world entry, taken before the body runs.
CommandResult<std::shared_ptr<const world::WorldEntry>> take_entry(state::AppState& app, world::WorldCache& cache) {
  // The handle is read once into a local, so the null check and the cache lookup concern the same
  // disc even if another is opened meanwhile.
  const state::DiscHandle disc = app.current_disc();
  if (!disc) return std::unexpected(kNoDisc);
  return cache.entry(app, disc);
}

CommandError chunk_bad(std::uint32_t id) { return {"CHUNK_BAD", fmt::format("chunk/{} did not parse", id)}; }

// The chunk as the project has it: NO_DISC, CHUNK_RANGE, the read error.
CommandResult<core::Bytes> project_chunk(state::AppState& app, const state::DiscHandle& disc, std::uint32_t id) {
  // Checking for null here lets handlers pass app.current_disc() straight in, and a successful
  // result tells them that the handle may be dereferenced.
  if (!disc) return std::unexpected(kNoDisc);
  // Held in a local because a pointer into it goes to the read below; the overlay has to outlive
  // that call. A null pointer in its place, as world_layers passes, reads the disc alone.
  const auto overlay = app.overlay_file_source();
  return cw::read_chunk_bytes(&overlay->files, *disc, id);
}

template <class Body>
CommandResult<dispatch::BinaryReply> picture_command(dispatch::CallContext& ctx, state::AppState& app,
                                                     world::WorldCache& cache, Body&& body) {
  // The entry is a shared pointer held by this frame until the job's result is back, so the body
  // may take it by reference.
  auto entry = take_entry(app, cache);
  if (!entry) return std::unexpected(entry.error());
  auto drawn = ctx.blocking([&] { return body(**entry); });
  if (!drawn) return std::unexpected(drawn.error());
  // The drawn bytes may also sit in the entry's cache and are const, so the reply gets a copy;
  // they can't be moved out.
  return dispatch::BinaryReply{core::Bytes(**drawn)};
}

}  // namespace

std::uint32_t overview_k(std::optional<std::uint32_t> k) {
  const std::uint32_t v = k.value_or(128);
  // Rounds up to the next of three sizes and caps at the last: 0 gives 32, 33 gives 64, 65 and
  // 1000 give 128. The overview cache therefore holds at most three pictures per entry when keys
  // come from here.
  return v < 33 ? 32 : v < 65 ? 64 : 128;
}

// Clamped but not snapped: 10 becomes 32, 500 becomes 256 and 100 stays 100. Up to 225 different
// tile sizes can thus become cache keys.
std::uint32_t interiors_tile(std::optional<std::uint32_t> tile) { return std::clamp(tile.value_or(96), 32u, 256u); }

std::uint32_t topdown_size(std::optional<std::uint32_t> size) { return std::clamp(size.value_or(1024), 32u, 2048u); }

cw::TopDownStyle topdown_style(const std::optional<std::string>& style) {
  // An unknown style is not refused: "Groups" with a capital is drawn textured, just like an
  // absent one.
  return style && *style == "groups" ? cw::TopDownStyle::Groups : cw::TopDownStyle::Textured;
}

core::SharedBytes overview_body(const world::WorldEntry& entry, std::uint32_t k) {
  // The key is k as passed in, with no snapping here, so callers should take it from overview_k to
  // share pictures. The textures are fetched inside the draw, so a cached sheet doesn't ask for
  // them.
  return cached_picture(*entry.overview, k, [&] {
    const cw::WorldSource source = entry.source();
    return cw::picture_reply_bytes(cw::overview_picture(source, entry.textures->get(source), k));
  });
}

core::SharedBytes interiors_body(const world::WorldEntry& entry, std::uint32_t tile) {
  return cached_picture(*entry.interiors, tile, [&] {
    const cw::WorldSource source = entry.source();
    return cw::picture_reply_bytes(
        cw::interiors_picture(source, entry.textures->get(source), tile, kInteriorColumns));
  });
}

CommandResult<core::Bytes> topdown_body(const world::WorldEntry& entry, std::uint32_t id, std::uint32_t size,
                                        cw::TopDownStyle style, const std::optional<cw::Frame>& frame) {
  // Three failures are kept apart in this order: an id out of range, a file that can't be read,
  // and bytes that were read but don't decode.
  if (auto range = cw::check_chunk_id(id); !range) return std::unexpected(range.error());
  const cw::WorldSource source = entry.source();
  auto bytes = cw::read_chunk_file(source.files, id);
  if (!bytes) return std::unexpected(core::to_command_error(bytes.error()));
  const auto geometry = cw::decode_chunk_geometry(*bytes);
  if (!geometry) return std::unexpected(chunk_bad(id));
  // Stays empty for the groups style, which then gets a null image and skips building the texture
  // memory. The pointer passed on below refers to this local, which lives until the reply bytes
  // are made.
  std::optional<core::vram::Vram> image;
  if (style == cw::TopDownStyle::Textured) image = cw::chunk_vram(entry.textures->get(source), source, id, *bytes);
  return cw::picture_reply_bytes(
      cw::chunk_topdown_picture(*geometry, cw::framed_view(size, frame), size, style, image ? &*image : nullptr));
}

CommandResult<cw::WorldIndexReply> world_index(dispatch::CallContext& ctx, state::AppState& app,
                                               world::WorldCache& cache) {
  auto entry = take_entry(app, cache);
  if (!entry) return std::unexpected(entry.error());
  return ctx.blocking([&] { return world::world_index_body(**entry); });
}

CommandResult<dispatch::BinaryReply> world_overview(dispatch::CallContext& ctx, state::AppState& app,
                                                    world::WorldCache& cache, std::optional<std::uint32_t> k) {
  const std::uint32_t size = overview_k(k);
  return picture_command(ctx, app, cache, [size](const world::WorldEntry& e) { return overview_body(e, size); });
}

CommandResult<dispatch::BinaryReply> world_interiors(dispatch::CallContext& ctx, state::AppState& app,
                                                     world::WorldCache& cache, std::optional<std::uint32_t> tile) {
  const std::uint32_t t = interiors_tile(tile);
  return picture_command(ctx, app, cache, [t](const world::WorldEntry& e) { return interiors_body(e, t); });
}

CommandResult<dispatch::BinaryReply> world_topdown(dispatch::CallContext& ctx, state::AppState& app,
                                                   world::WorldCache& cache, std::uint32_t id,
                                                   std::optional<std::uint32_t> size, std::optional<std::string> style,
                                                   std::optional<cw::Frame> frame) {
  const std::uint32_t s = topdown_size(size);
  const cw::TopDownStyle drawn_style = topdown_style(style);
  auto entry = take_entry(app, cache);
  if (!entry) return std::unexpected(entry.error());
  // Doesn't go through picture_command because topdown_body can fail by itself and returns bytes
  // it owns. Both error layers are checked by hand, and the bytes are then moved instead of
  // copied.
  auto drawn = ctx.blocking([&] { return topdown_body(**entry, id, s, drawn_style, frame); });
  if (!drawn) return std::unexpected(drawn.error());
  if (!*drawn) return std::unexpected(drawn->error());
  return dispatch::BinaryReply{std::move(**drawn)};
}

CommandResult<cw::ChunkInfo> world_chunk(dispatch::CallContext&, state::AppState& app, std::uint32_t id) {
  auto bytes = project_chunk(app, app.current_disc(), id);
  if (!bytes) return std::unexpected(bytes.error());
  auto info = cw::summarize_chunk(id, *bytes);
  if (!info) return std::unexpected(chunk_bad(id));
  return std::move(*info);
}

CommandResult<cw::MeshReply> world_mesh(dispatch::CallContext&, state::AppState& app, std::uint32_t id) {
  auto bytes = project_chunk(app, app.current_disc(), id);
  if (!bytes) return std::unexpected(bytes.error());
  const auto geometry = cw::decode_chunk_geometry(*bytes);
  if (!geometry) return std::unexpected(chunk_bad(id));
  return cw::chunk_mesh_reply(*geometry, *bytes);
}

CommandResult<dispatch::BinaryReply> world_layers(dispatch::CallContext&, state::AppState& app, std::uint32_t id,
                                                  std::optional<bool> retail) {
  const state::DiscHandle disc = app.current_disc();
  if (!disc) return std::unexpected(kNoDisc);
  // The disc's own chunk, for what the project changed against it; a new area has none.
  const bool from_disc = retail.value_or(false);
  // Only an id that is valid but not the disc's gets this answer, such as 1331. An id that
  // check_chunk_id refuses falls through to the read below and gets that read's error.
  if (from_disc && id >= kRetailChunks && cw::check_chunk_id(id)) {
    return std::unexpected(CommandError{"NO_RETAIL_CHUNK", fmt::format("chunk/{} is a new area: the disc has no such chunk", id)});
  }
  auto bytes = from_disc ? cw::read_chunk_bytes(nullptr, *disc, id) : project_chunk(app, disc, id);
  if (!bytes) return std::unexpected(bytes.error());
  return dispatch::BinaryReply{cw::chunk_layers_bytes(*bytes)};
}

CommandResult<dispatch::BinaryReply> world_chunk_tim(dispatch::CallContext&, state::AppState& app, std::uint32_t id,
                                                     std::optional<std::uint32_t> row,
                                                     std::optional<std::uint32_t> col) {
  auto bytes = project_chunk(app, app.current_disc(), id);
  if (!bytes) return std::unexpected(bytes.error());
  // An absent row or column counts as 0. An empty result is taken to mean that the chunk has no
  // texture page.
  auto picture = cw::chunk_page_picture(*bytes, row.value_or(0), col.value_or(0));
  if (!picture) return std::unexpected(CommandError{"NOT_A_TIM", fmt::format("chunk/{} is untextured", id)});
  return dispatch::BinaryReply{std::move(*picture)};
}

CommandResult<std::optional<cw::StandSpot>> world_stand_spot(dispatch::CallContext&, state::AppState& app,
                                                             world::WorldCache& cache, std::uint32_t chunk,
                                                             std::int16_t x, std::int16_t z) {
  const state::DiscHandle disc = app.current_disc();
  if (!disc) return std::unexpected(kNoDisc);
  if (auto range = cw::check_chunk_id(chunk); !range) return std::unexpected(range.error());
  auto map = world::load_chunk_walk_map(cache, app, disc, chunk, {});
  if (!map) return std::unexpected(core::to_command_error(map.error()));
  // Finding no spot is a success with an empty optional; errors are kept for the disc, the id and
  // the walk map.
  return cw::find_stand_spot(*map, x, z);
}

CommandResult<dispatch::BinaryReply> world_baked_heights(dispatch::CallContext& ctx, state::AppState& app,
                                                         std::uint32_t id) {
  const state::DiscHandle disc = app.current_disc();
  // Must come before the disc read below: project_chunk turns a null handle into NO_DISC, and
  // *disc relies on that.
  auto current = project_chunk(app, disc, id);
  if (!current) return std::unexpected(current.error());
  auto retail = core::fs::read_disc_file(*disc, fmt::format("chunk/{}", id));
  if (!retail) return std::unexpected(retail.error());
  auto baked = ctx.blocking([&] { return cw::baked_heights_pair(*current, *retail); });
  if (!baked) return std::unexpected(baked.error());
  // The inner error is rebuilt from its code and message, since the handler answers with a
  // CommandError.
  if (!*baked) return std::unexpected(CommandError{baked->error().code, baked->error().message});
  return dispatch::BinaryReply{std::move(**baked)};
}

CommandResult<cw::ChunkExportReply> world_chunk_export(dispatch::CallContext& ctx, state::AppState& app,
                                                       std::uint32_t id, std::string dir,
                                                       std::optional<bool> replace) {
  auto bytes = project_chunk(app, app.current_disc(), id);
  if (!bytes) return std::unexpected(bytes.error());
  // The folder is the user's: checked like every output the editor writes.
  const state::OutputGuard guard(app);
  const state::OutputRefusals refusals{state::kOutputRefused};
  const std::filesystem::path folder = std::filesystem::path(dir) / cw::chunk_export_folder_name(id);
  // The return type is spelled out because the branches return different types, refusals and the
  // finished reply, which could not be deduced as one.
  auto written = ctx.blocking([&]() -> core::EditResult<cw::ChunkExportReply> {
    // The guard reports CommandError while the export code uses EditError. Refusals are converted
    // here so that the job has one error type, and converted back after it returns.
    const auto refused = [](const CommandError& e) { return std::unexpected(core::EditError{e.code, e.message}); };
    // The user's folder first, for a refusal in the user's words, then the
    // export's own folder inside it.
    if (auto picked = guard.check_folder(dir, refusals); !picked) return refused(picked.error());
    auto checked = guard.check_folder(folder.string(), refusals);
    if (!checked) return refused(checked.error());
    // An earlier export, perhaps edited in a 3D tool since, is replaced only when asked.
    std::error_code missing;
    // An absent replace counts as true, so the folder is looked up only for an explicit false.
    // This overload of exists() answers false for a path it can't query instead of throwing inside
    // the job.
    if (!replace.value_or(true) && std::filesystem::exists(checked->path(), missing)) {
      return std::unexpected(core::EditError{
          "EXPORT_EXISTS", fmt::format("{} is already in that folder", cw::chunk_export_folder_name(id))});
    }
    // The files are built in memory first, so a chunk that can't be exported is refused before
    // write_chunk_export is called.
    auto files = cw::chunk_export_files(*bytes, id);
    if (!files) return std::unexpected(files.error());
    // Passed to the writer as a callback: it tests a file against the folder already checked and
    // gives back the path the guard accepted, or its refusal.
    const auto check = [&](const std::filesystem::path& file) -> core::EditResult<std::filesystem::path> {
      auto target = guard.check_file_in(*checked, file.string(), refusals);
      if (!target) return refused(target.error());
      return target->path();
    };
    return cw::write_chunk_export(checked->path(), *files, check);
  });
  if (!written) return std::unexpected(written.error());
  if (!*written) return std::unexpected(CommandError{written->error().code, written->error().message});
  return std::move(**written);
}

namespace {

// An absent list and an empty one both give an empty set, so the bodies can't tell them apart.
world::FlagSet flag_set(const std::optional<std::vector<std::uint16_t>>& flags) {
  return flags ? world::FlagSet(flags->begin(), flags->end()) : world::FlagSet{};
}

world::ReferenceReader reference_reader(state::AppState& app, const world::WorldEntry& entry) {
  // The entry's disc handle is copied into the reader, so reads stay on that disc even if another
  // is opened. The app is captured by reference and must outlive the reader.
  return [&app, disc = entry.disc](std::string_view id) { return state::read_file_via_base(app, *disc, id); };
}

// The body's own error, or JOB_PANICKED from the pool.
template <class T>
CommandResult<T> flatten(CommandResult<CommandResult<T>> r) {
  // The outer error goes first because there is no inner result to look at when the job itself
  // failed.
  if (!r) return std::unexpected(std::move(r.error()));
  return std::move(*r);
}

}  // namespace

CommandResult<core::npc::TriggersReply> area_triggers(state::AppState& app, world::WorldCache& cache, std::uint32_t id,
                                                      const std::optional<std::vector<std::uint16_t>>& flags,
                                                      std::optional<std::uint32_t> pack) {
  // Checked before the cache entry is taken, so a bad id gets the range error even when no disc is
  // open.
  if (auto range = cw::check_chunk_id(id); !range) return std::unexpected(range.error());
  const world::FlagSet set = flag_set(flags);
  auto entry = take_entry(app, cache);
  if (!entry) return std::unexpected(entry.error());
  const world::ReferenceReader reference = reference_reader(app, **entry);
  return world::list_area_triggers(**entry, reference, id, set, pack);
}

CommandResult<core::npc::TriggersReply> world_triggers(dispatch::CallContext& ctx, state::AppState& app,
                                                       world::WorldCache& cache, std::uint32_t id,
                                                       std::optional<std::vector<std::uint16_t>> flags,
                                                       std::optional<std::uint32_t> pack) {
  // The whole body runs in the job, the cache lookup included, unlike the other entry-based
  // commands here, which take the entry before the job starts.
  return flatten(ctx.blocking([&] { return area_triggers(app, cache, id, flags, pack); }));
}

CommandResult<std::vector<world::ChunkContents>> world_contents(dispatch::CallContext& ctx, state::AppState& app,
                                                                world::WorldCache& cache,
                                                                std::optional<std::vector<std::uint16_t>> flags) {
  const world::FlagSet set = flag_set(flags);
  auto entry = take_entry(app, cache);
  if (!entry) return std::unexpected(entry.error());
  // The index is looked up by entry alone and the flags are applied to it afterwards, so a
  // different set of flags doesn't need a different index.
  return ctx.blocking([&] { return world::world_contents_body(*world::cached_world_index(**entry), set); });
}

CommandResult<std::vector<world::PackBudgetRow>> world_pack_budgets(dispatch::CallContext& ctx, state::AppState& app,
                                                                    world::WorldCache& cache) {
  auto entry = take_entry(app, cache);
  if (!entry) return std::unexpected(entry.error());
  const world::ReferenceReader reference = reference_reader(app, **entry);
  return ctx.blocking([&] { return world::pack_budgets_body(**entry, reference); });
}

CommandResult<std::optional<cw::WalkPath>> world_walk_path(dispatch::CallContext& ctx, state::AppState& app,
                                                          cw::WalkRequest req) {
  if (auto range = cw::check_chunk_id(req.chunk); !range) return std::unexpected(range.error());
  const state::DiscHandle disc = app.current_disc();
  if (!disc) return std::unexpected(kNoDisc);
  const std::string pack_id = fmt::format("npc/{}", req.pack);
  // The pack and the chunk are both read as the project has them and before the job, so a read
  // error is returned without starting it.
  auto pack = app.read_file_overlay_first(*disc, pack_id);
  if (!pack) return std::unexpected(pack.error());
  auto chunk = project_chunk(app, disc, req.chunk);
  if (!chunk) return std::unexpected(chunk.error());
  // The request is moved in last, after its pack and chunk numbers have been used; nothing may
  // read req from here on. The disc, pack and chunk locals stay alive until the job's result is
  // back.
  const core::scene::WalkPathInputs inputs{pack_id,         *pack, *chunk, disc->exe.bytes, disc->exe.load_address,
                                           disc->exe.layout.get(), std::move(req)};
  return flatten(ctx.blocking([&] { return core::scene::walk_path_job(inputs); }));
}

std::vector<std::uint32_t> world_new_areas(dispatch::CallContext&, state::AppState& app) {
  return state::list_new_areas(app);
}

// The entries after each handler are matched to its parameters following the CallContext, so their
// order has to follow the signature. Handlers that call ctx.blocking are all added with add_async;
// the inline ones do their work directly.
void register_world_commands(dispatch::CommandTable& table) {
  using dispatch::arg;
  using dispatch::write_path;
  constexpr auto app = dispatch::state<state::AppState>("state");
  constexpr auto cache = dispatch::state<world::WorldCache>("world");
  table.add_inline("world_new_areas", &world_new_areas, app);
  table.add_inline("world_chunk", &world_chunk, app, arg<std::uint32_t>("id"));
  table.add_inline("world_mesh", &world_mesh, app, arg<std::uint32_t>("id"));
  table.add_inline("world_layers", &world_layers, app, arg<std::uint32_t>("id"), arg<std::optional<bool>>("retail"));
  table.add_inline("world_chunk_tim", &world_chunk_tim, app, arg<std::uint32_t>("id"),
                   arg<std::optional<std::uint32_t>>("row"), arg<std::optional<std::uint32_t>>("col"));
  table.add_async("world_stand_spot", &world_stand_spot, app, cache, arg<std::uint32_t>("chunk"),
                  arg<std::int16_t>("x"), arg<std::int16_t>("z"));
  table.add_async("world_baked_heights", &world_baked_heights, app, arg<std::uint32_t>("id"));
  table.add_async("world_walk_path", &world_walk_path, app, arg<cw::WalkRequest>("req"));
  table.add_async("world_chunk_export", &world_chunk_export, app, arg<std::uint32_t>("id"), write_path("dir"),
                  arg<std::optional<bool>>("replace"));
  table.add_async("world_index", &world_index, app, cache);
  // One description shared by world_triggers and world_contents, so both take the flag list under
  // the same name and type.
  const auto flags = arg<std::optional<std::vector<std::uint16_t>>>("flags");
  table.add_async("world_triggers", &world_triggers, app, cache, arg<std::uint32_t>("id"), flags,
                  arg<std::optional<std::uint32_t>>("pack"));
  table.add_async("world_contents", &world_contents, app, cache, flags);
  table.add_async("world_pack_budgets", &world_pack_budgets, app, cache);
  table.add_async("world_overview", &world_overview, app, cache, arg<std::optional<std::uint32_t>>("k"));
  table.add_async("world_interiors", &world_interiors, app, cache, arg<std::optional<std::uint32_t>>("tile"));
  table.add_async("world_topdown", &world_topdown, app, cache, arg<std::uint32_t>("id"),
                  arg<std::optional<std::uint32_t>>("size"), arg<std::optional<std::string>>("style"),
                  arg<std::optional<cw::Frame>>("frame"));
}

}  // namespace tw::editor::commands
