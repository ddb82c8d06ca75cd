/*
 * Answers the kit tools' queries about a chunk and registers them as commands. The land and ground
 * views take their bytes from chunk_as_built, which prefers the base stored beside a kit scene to
 * the project's current file, so kit edits don't shift what the tools see. The sculpt view reads
 * the stored scene alone and needs no disc. world_chunk_changes goes the other way: it compares
 * the project's current bytes with the disc's, then lists the stored scene. Errors travel as
 * std::unexpected and end the call at the first one, so a caller never gets half a list.
 */
#include "editor/commands/kit/kit_views.hpp"

#include <algorithm>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "editor/commands/common/errors.hpp"
#include "editor/commands/kit/kit.hpp"
#include "editor/dispatch/glue.hpp"
#include "editor/world/world_cache.hpp"
#include "tw-core/edit/area/chunk_diff.hpp"
#include "tw-core/edit/area/chunk_model.hpp"
#include "tw-core/edit/area/chunk_ops.hpp"
#include "tw-core/edit/area/land_map.hpp"
#include "tw-core/fs/file_table.hpp"
#include "tw-core/kit/runner.hpp"
#include "tw-core/kit/scene_store.hpp"
#include "tw-core/world/chunk_read.hpp"
#include "tw-core/text/digits.hpp"
#include "tw-core/world/chunk_summary.hpp"

namespace tw::editor::commands {

namespace {

namespace kit = core::kit;
namespace cedit = core::edit;
using core::Bytes;
using core::CommandResult;

// Used in two ways: ids below it are compared with the disc's file in world_chunk_changes, and
// kit_ground_swatches draws its materials under this id.
constexpr std::uint32_t kFirstNewArea = 1328;

// The stored scene with its base, else the chunk file as the project has it
// and no scene: the chunk as it was before the kit first changed it.
struct ChunkAsBuilt {
  // Empty when bytes came from the ordinary file read; set when bytes is the base stored with the
  // scene.
  std::optional<kit::Scene> scene;
  Bytes bytes;
};

// A scene that fails to load is returned as an error, not treated as absent: falling through to
// the project's file could show the kit's own output as if it were the base.
CommandResult<ChunkAsBuilt> chunk_as_built(state::AppState& app, const core::fs::OpenDisc& disc,
                                           const std::optional<std::filesystem::path>& project, std::uint32_t chunk) {
  ChunkAsBuilt out;
  if (project) {
    auto stored = kit::load_chunk_scene(*project, chunk);
    if (!stored) return std::unexpected(std::move(stored.error()));
    // The expected holds an optional: the test above catches a failed load, this one asks whether
    // a scene is stored. When one is, its base wins even if the project also has a file for the
    // chunk.
    if (*stored) {
      out.scene = std::move((*stored)->scene);
      out.bytes = std::move((*stored)->base);
      return out;
    }
  }
  // Reached with no project open or no scene stored for this chunk.
  auto read = app.read_file_overlay_first(disc, "chunk/" + std::to_string(chunk));
  if (!read) return std::unexpected(std::move(read.error()));
  out.bytes = std::move(*read);
  return out;
}

// Turns the error of kit_project_dir into nullopt, so callers treat a missing project as a state
// to explain and not as a failure.
std::optional<std::filesystem::path> project_if_open(state::AppState& app) {
  auto project = kit_project_dir(app);
  if (!project) return std::nullopt;
  return std::move(*project);
}

// Zone values 64…239 in use, the most used first, ties by the smaller value.
std::vector<std::uint8_t> zones_in_use(const std::vector<std::uint8_t>& zones) {
  // The map hands its keys out in ascending order, and the tie rule below depends on that; an
  // unordered container would break it.
  std::map<std::uint8_t, std::uint32_t> counts;
  for (std::uint8_t z : zones) {
    // Both ends count as in use: 64 and 239 are kept, 63 and 240 are skipped.
    if (z >= 64 && z <= 239) ++counts[z];
  }
  std::vector<std::pair<std::uint8_t, std::uint32_t>> ranked(counts.begin(), counts.end());
  // Compares counts alone. Stability keeps equal counts in the map's ascending order: values 70,
  // 65, 70, 65, 90 give counts 65:2, 70:2, 90:1 and the result 65, 70, 90. A plain sort could swap
  // 65 and 70.
  std::ranges::stable_sort(ranked, [](const auto& a, const auto& b) { return a.second > b.second; });
  std::vector<std::uint8_t> out;
  for (const auto& [zone, count] : ranked) out.push_back(zone);
  return out;
}

}  // namespace

// The disc is checked before the loop, so even an empty list fails without one. The project is
// looked up once and shared by all chunks of the call.
CommandResult<std::vector<LandView>> kit_land(state::AppState& app, const std::vector<std::uint32_t>& chunks) {
  const state::DiscHandle disc = app.current_disc();
  if (!disc) return std::unexpected(kNoDisc);
  const auto project = project_if_open(app);
  std::vector<LandView> views;
  for (const std::uint32_t chunk : chunks) {
    // Checked before any read, so a bad id gives the range error and not a file error.
    if (auto range = core::world::check_chunk_id(chunk); !range) return std::unexpected(range.error());
    auto built = chunk_as_built(app, *disc, project, chunk);
    if (!built) return std::unexpected(std::move(built.error()));
    auto model = cedit::parse_chunk(built->bytes);
    if (!model) return std::unexpected(core::to_command_error(std::move(model.error())));
    LandView view;
    view.chunk = chunk;
    // Must be set before the reasons below are chosen, since a stored map decides whether a chunk
    // without sea can still be edited.
    if (built->scene) view.map = built->scene->land;
    for (std::uint8_t tile : cedit::sea_tile_grid(*model)) view.sea.push_back(tile != 0);
    view.zones = zones_in_use(model->zones);
    view.heights.reserve(model->heights.size());
    // The model keeps heights unsigned, and the cast restores the sign: 65436 becomes -100.
    for (std::uint16_t h : model->heights) view.heights.push_back(static_cast<std::int16_t>(h));
    // The first reason that fits wins. A chunk off the grid gets its own reason even with no
    // project open, because opening one wouldn't help.
    if (chunk > kit::kLastGridChunk) {
      view.why = kit::kLandNotGrid;
    } else if (!project) {
      view.why = "Open or create a project to paint land.";
    } else if (std::ranges::none_of(view.sea, [](bool sea) { return sea; }) && !view.map) {
      // Applies when no tile is sea and no map is stored. A chunk with a stored map stays
      // editable, so land already painted can still be changed.
      view.why = "This chunk has no sea to paint land on.";
    }
    // Derived from the reason, so the two can't disagree: a view is editable exactly when why is
    // empty.
    view.editable = !view.why;
    views.push_back(std::move(view));
  }
  return views;
}

CommandResult<std::vector<SculptView>> kit_sculpt(state::AppState& app, const std::vector<std::uint32_t>& chunks) {
  const auto project = project_if_open(app);
  std::vector<SculptView> views;
  for (const std::uint32_t chunk : chunks) {
    if (auto range = core::world::check_chunk_id(chunk); !range) return std::unexpected(range.error());
    SculptView view;
    view.chunk = chunk;
    if (chunk > kit::kLastGridChunk) {
      view.why = kit::kSculptNotGrid;
    } else if (!project) {
      view.why = "Open or create a project to sculpt.";
    }
    // Runs for chunks off the grid too, so points stored there are still returned although
    // editable is false. A scene that can't be loaded fails the whole call.
    if (project) {
      auto stored = kit::load_chunk_scene(*project, chunk);
      if (!stored) return std::unexpected(std::move(stored.error()));
      if (*stored && (*stored)->scene.sculpt) view.points = (*stored)->scene.sculpt->points;
    }
    view.editable = !view.why;
    views.push_back(std::move(view));
  }
  return views;
}

CommandResult<GroundView> kit_ground(state::AppState& app, std::uint32_t chunk) {
  const state::DiscHandle disc = app.current_disc();
  if (!disc) return std::unexpected(kNoDisc);
  // Comes before the new-area test, which would otherwise answer some bad ids with an empty view
  // instead of an error.
  if (auto range = core::world::check_chunk_id(chunk); !range) return std::unexpected(range.error());
  GroundView view;
  // Other chunks get the default view, not paintable and without a map, before any file is read.
  if (!core::fs::is_new_area_chunk(chunk)) return view;
  auto built = chunk_as_built(app, *disc, project_if_open(app), chunk);
  if (!built) return std::unexpected(std::move(built.error()));
  if (built->scene) view.map = built->scene->ground;
  auto model = cedit::parse_chunk(built->bytes);
  // Bytes that don't parse aren't an error here: the view just says the chunk isn't paintable, and
  // a stored map is still returned.
  view.paintable = model && cedit::is_blank_ground_chunk(*model);
  return view;
}

CommandResult<Bytes> kit_ground_swatches(state::AppState& app, world::WorldCache& cache) {
  const state::DiscHandle disc = app.current_disc();
  if (!disc) return std::unexpected(kNoDisc);
  // A chunk made in memory for its textures; it is passed on as bytes and needs no file in the
  // project.
  auto bytes = cedit::encode_chunk(cedit::new_flat_ground_chunk(48));
  if (!bytes) return std::unexpected(core::to_command_error(std::move(bytes.error())));
  const core::vram::Vram vram = world::chunk_view_vram(cache, app, disc, kFirstNewArea, *bytes);
  auto drawn = cedit::draw_ground_swatches(vram);
  // Replaces whatever error the drawing gave with one fixed code and message.
  if (!drawn) return std::unexpected(core::CommandError{"GROUND_SWATCHES", "The swatches couldn't be drawn."});
  return std::move(*drawn);
}

namespace {

// Endings of the target texts: this one for lines found by comparing files, the next for lines
// taken from the kit scene.
constexpr const char* kSaved = "saved in the project";
constexpr const char* kKitSaved = "construction kit, saved in the project";

// Zero takes the plural: "0 points", "1 point", "256,000 bytes".
std::string count_of(std::uint32_t n, std::string_view one, std::string_view many) {
  return fmt::format("{} {}", core::text::with_commas(n), n == 1 ? one : many);
}

// The geometry's and the page's lines, or the count of differing bytes of
// files that don't both parse.
void file_changes(const Bytes& now, const Bytes& retail, std::vector<ChunkChange>& out) {
  // Tested before parsing, so a file that doesn't parse but equals the disc's adds no line.
  if (now == retail) return;
  auto a = cedit::parse_chunk(now);
  auto b = cedit::parse_chunk(retail);
  if (!a || !b) {
    std::uint32_t n = 0;
    // Bytes past the shorter file's end count as 0, so extra zeros don't show as differences: {1,
    // 2} against {1, 2, 0, 5} gives 1.
    for (std::size_t i = 0; i < std::max(now.size(), retail.size()); ++i)
      n += (i < now.size() ? now[i] : 0) != (i < retail.size() ? retail[i] : 0) ? 1 : 0;
    // The length shown is that of the project's file.
    out.push_back({"file", fmt::format("Chunk file: {} differ", count_of(n, "byte", "bytes")),
                   fmt::format("{} long, {}", count_of(static_cast<std::uint32_t>(now.size()), "byte", "bytes"), kSaved),
                   std::nullopt});
    return;
  }
  // Files can differ and still add no line, when all the counts tested below are zero.
  const cedit::ChunkDiff d = cedit::diff_chunk_models(*a, *b);
  if (d.added != 0 || d.removed != 0) {
    std::vector<std::string> parts;
    if (d.added != 0) parts.push_back(fmt::format("{} added", count_of(d.added, "polygon", "polygons")));
    // The noun is written once: "3 polygons added, 2 taken out", but "2 polygons taken out" when
    // nothing was added.
    if (d.removed != 0)
      parts.push_back(fmt::format("{} taken out", d.added != 0 ? core::text::with_commas(d.removed) : count_of(d.removed, "polygon", "polygons")));
    out.push_back({"geometry", fmt::format("Geometry: {}", fmt::join(parts, ", ")),
                   fmt::format("{} → {} polygons, {}", core::text::with_commas(d.retail_polygons), core::text::with_commas(d.polygons), kSaved), std::nullopt});
  }
  if (d.retextured != 0) {
    out.push_back({"textures", fmt::format("Polygon textures: {} drawn from other texels", count_of(d.retextured, "polygon", "polygons")),
                   fmt::format("texture coordinates and palettes, {}", kSaved), std::nullopt});
  }
  if (d.texels != 0) {
    out.push_back({"texels", fmt::format("Texture page: {} changed", count_of(d.texels, "texel", "texels")),
                   fmt::format("texture page, {}", kSaved), std::nullopt});
  }
  if (d.palettes != 0) {
    out.push_back({"palettes", fmt::format("Palettes: {} changed", core::text::with_commas(d.palettes)),
                   fmt::format("16 colours each, {}", kSaved), std::nullopt});
  }
}

// The placement's line reads as the kit's edit that placed it.
std::string placed_label(const kit::ScenePlacementView& p) {
  std::string text = fmt::format("{} placed at cell {}, {}", p.name, p.col, p.row);
  // rot counts quarter turns: 1 reads 90°, 3 reads 270°. An unturned or unlifted placement leaves
  // that part out.
  if (p.rot != 0) text += fmt::format(" · {}°", p.rot * 90);
  if (p.lift != 0) text += fmt::format(" · lifted {}", p.lift);
  return text;
}

// Placements aren't handled here; world_chunk_changes lists them itself from the scene views,
// which carry their names.
void scene_changes(const kit::Scene& scene, std::vector<ChunkChange>& out) {
  std::uint32_t moved = 0, copied = 0, deleted = 0;
  for (const cedit::PieceMove& m : scene.pieces) {
    // remove is tested first, so a piece marked both remove and copy counts as deleted. A piece
    // with neither mark counts as moved.
    if (m.remove) ++deleted;
    else if (m.copy) ++copied;
    else ++moved;
  }
  if (moved + copied + deleted != 0) {
    std::vector<std::string> parts;
    if (moved != 0) parts.push_back(fmt::format("{} moved", moved));
    if (copied != 0) parts.push_back(fmt::format("{} copied", copied));
    if (deleted != 0) parts.push_back(fmt::format("{} deleted", deleted));
    out.push_back({"pieces", fmt::format("Baked pieces: {}", fmt::join(parts, ", ")), kKitSaved, std::nullopt});
  }
  if (!scene.cuts.empty()) {
    out.push_back({"cuts", fmt::format("Cuts: {}", count_of(static_cast<std::uint32_t>(scene.cuts.size()), "box", "boxes")),
                   kKitSaved, std::nullopt});
  }
  // The map's presence is enough; its tiles aren't counted.
  if (scene.ground) out.push_back({"ground", "Ground painted", kKitSaved, std::nullopt});
  if (scene.sculpt) {
    // Negative points count as well as positive ones. A map of zeros still adds its line, reading
    // "0 points".
    const auto n = static_cast<std::uint32_t>(std::ranges::count_if(scene.sculpt->points, [](std::int16_t v) { return v != 0; }));
    out.push_back({"sculpt", fmt::format("Ground sculpted: {} raised or lowered", count_of(n, "point", "points")), kKitSaved,
                   std::nullopt});
  }
  if (scene.land) {
    // A tile counts once however many of its four values are set, so one with both a material and
    // a level adds 1.
    const auto n = static_cast<std::uint32_t>(std::ranges::count_if(
        scene.land->tiles, [](const cedit::LandTile& t) { return t.material != 0 || t.level != 0 || t.ramp != 0 || t.drop != 0; }));
    out.push_back({"land", fmt::format("Land painted: {}", count_of(n, "tile", "tiles")), kKitSaved, std::nullopt});
  }
}

}  // namespace

CommandResult<std::vector<ChunkChange>> world_chunk_changes(state::AppState& app, std::uint32_t chunk) {
  const state::DiscHandle disc = app.current_disc();
  if (!disc) return std::unexpected(kNoDisc);
  // The local must outlive the read below, which borrows a pointer to its files.
  const auto overlay = app.overlay_file_source();
  auto now = core::world::read_chunk_bytes(&overlay->files, *disc, chunk);
  if (!now) return std::unexpected(std::move(now.error()));
  std::vector<ChunkChange> out;
  // Higher ids have no disc chunk to compare with, and trying to read one would fail the call
  // before the scene is listed.
  if (chunk < kFirstNewArea) {
    auto retail = core::world::read_chunk_bytes(nullptr, *disc, chunk);
    if (!retail) return std::unexpected(std::move(retail.error()));
    file_changes(*now, *retail, out);
  }
  auto project = kit_project_dir(app);
  // Having no project isn't an error: the lines found so far are the answer.
  if (!project) return out;
  auto views = kit::chunk_scene_views(*project, chunk);
  if (!views) return std::unexpected(std::move(views.error()));
  for (const kit::ScenePlacementView& p : *views)
    out.push_back({"placement", placed_label(p), fmt::format("chunk {}", chunk), p.id});
  // The views above serve the placement lines; the scene itself is loaded for pieces, cuts and
  // painted maps.
  auto stored = kit::load_chunk_scene(*project, chunk);
  if (!stored) return std::unexpected(std::move(stored.error()));
  if (*stored) scene_changes((*stored)->scene, out);
  return out;
}

// Command and argument names are what callers send, so renaming one breaks them.
// world_chunk_changes takes its chunk as "id", where kit_ground uses "chunk".
void register_kit_view_commands(dispatch::CommandTable& table) {
  using dispatch::arg;
  using dispatch::BinaryReply;
  using dispatch::CallContext;
  constexpr auto app = dispatch::state<state::AppState>("state");
  table.add_inline(
      "kit_sculpt",
      [](CallContext&, state::AppState& s, std::vector<std::uint32_t> chunks) { return kit_sculpt(s, chunks); }, app,
      arg<std::vector<std::uint32_t>>("chunks"));
  table.add_inline(
      "kit_land",
      [](CallContext&, state::AppState& s, std::vector<std::uint32_t> chunks) { return kit_land(s, chunks); }, app,
      arg<std::vector<std::uint32_t>>("chunks"));
  table.add_inline(
      "kit_ground", [](CallContext&, state::AppState& s, std::uint32_t chunk) { return kit_ground(s, chunk); }, app,
      arg<std::uint32_t>("chunk"));
  table.add_inline(
      "world_chunk_changes",
      [](CallContext&, state::AppState& s, std::uint32_t id) { return world_chunk_changes(s, id); }, app,
      arg<std::uint32_t>("id"));
  table.add_inline(
      "kit_ground_swatches",
      [](CallContext&, state::AppState& s, world::WorldCache& c) -> CommandResult<BinaryReply> {
        // The PNG is wrapped in a BinaryReply, unlike the other commands here, which return their
        // records directly.
        auto png = kit_ground_swatches(s, c);
        if (!png) return std::unexpected(std::move(png.error()));
        return BinaryReply{std::move(*png)};
      },
      app, dispatch::state<world::WorldCache>("cache"));
}

}  // namespace tw::editor::commands
