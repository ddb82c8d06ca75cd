// Area edits against the time they have. Layers: a 64-cell height stroke
// over a furnished chunk (its cell list read from the page's JSON, the cells
// written into the project's chunk over the retail one, the chunk encoded
// and measured) as a share F of one 1/60 s frame (goal: F <= 0.25). Doors: a
// door link up to its staging (the serving packs, the walk floor near each
// end with the arrival and box checks, both rebuilt packs and the area pack
// table) on a synthetic game of 50 NPC packs, against the anchor of reading
// the files it reads through the same disc and overlay, measured in the same
// run (goal: R <= 4).
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "editor/commands/world/doors.hpp"
#include "run_timing.hpp"
#include "tw-core/container/pack_tables.hpp"
#include "tw-core/edit/area/area_requests.hpp"
#include "tw-core/edit/area/chunk_cells.hpp"
#include "tw-core/edit/area/chunk_model.hpp"
#include "tw-core/json/record.hpp"
#include "tw-core/testing/chunk_meshes.hpp"
#include "tw-core/testing/chunks.hpp"
#include "tw-core/testing/opened_disc.hpp"
#include "tw-core/testing/pack_builder.hpp"
#include "tw-core/testing/release_images.hpp"

namespace {

using namespace tw::core;

// ---- Layers: one stroke of the height brush.

// The stroke as the page sends it: 64 cells of a diagonal band, four rows
// deep, each pair of neighbours in a row at one height.
std::string layer_stroke_json() {
  std::string text = "[";
  for (std::uint32_t i = 0; i < 64; ++i) {
    const std::uint32_t row = 20 + i / 4 + i % 4;
    const std::uint32_t col = 30 + i / 4;
    if (i != 0) text += ",";
    text += "{\"cell\":" + std::to_string(row * 128 + col) + ",\"value\":" + std::to_string(-140 - static_cast<std::int32_t>(i / 8)) + "}";
  }
  return text + "]";
}

double layers_frame_share() {
  edit::ChunkModel room = testing::furnished_room_chunk();
  room.raw = testing::walk_layer_chunk(testing::height_layer(-100, 10, 10, 60, 60, -300));
  room.heights = std::vector<std::uint16_t>(testing::height_layer(-100, 10, 10, 60, 60, -300));
  const Bytes project = edit::encode_chunk(room).value();
  const Bytes& retail = room.raw;
  const std::string stroke = layer_stroke_json();
  const auto once = json::from_text<std::vector<edit::CellWrite>>(stroke);
  if (!once || once->size() != 64) {
    std::fprintf(stderr, "the stroke doesn't read: %s\n", once ? "not 64 cells" : once.error().message.c_str());
    return -1;
  }
  if (auto applied = edit::apply_chunk_cells(retail, project, *once, {}); !applied) {
    std::fprintf(stderr, "the stroke doesn't apply: %s\n", applied.error().message.c_str());
    return -1;
  }
  volatile std::uint32_t sink = 0;
  const double seconds = tw::bench::seconds_per_run([&] {
    auto heights = json::from_text<std::vector<edit::CellWrite>>(stroke);
    auto painted = edit::apply_chunk_cells(retail, project, *heights, {});
    sink = sink + painted->sizes.layerA + static_cast<std::uint32_t>(painted->clamped.size());
  });
  return seconds * 60.0;
}

// ---- Doors: a door link up to its staging against reading the files it
// reads through the same source ("door link ratio R", goal: R <= 4).

constexpr std::uint32_t kDoorBenchPacks = 50;

// Eight people and a table-1 door into `chunk`; room in table 2 for added doors.
Bytes door_bench_pack(std::uint16_t chunk) {
  testing::PackSpec spec;
  spec.models = {Bytes(64, 0x11)};
  spec.table2_place = testing::Table2Place::AfterTable1;
  spec.table1 = {{chunk, {{0, {testing::door_words(0, 0, 0, chunk, 0, 0, 0, 5)}}}}};
  spec.table2 = {{chunk, {{0, std::vector<testing::PackTriggerWords>(6, testing::short_words(-1, -2, 8, 0))}}}};
  spec.ladders = {{0xA005, 100, 0, 200, 7, 0xA000, 0x7FFF}};
  spec.programs = {Bytes{0x00}};
  for (int i = 0; i < 8; ++i) spec.actors.push_back({.home = 1, .model = 0, .d = 0x0201, .program = 0, .ladder = 0});
  return testing::build_npc_pack(spec).bytes;
}

// The ratio R, or nothing when the link fails.
std::optional<double> door_link_ratio() {
  namespace commands = tw::editor::commands;
  testing::place_tables_by_builtin_layouts();
  testing::DiscBuilder builder;
  // ovr/2 serves chunk n + 1 with pack n.
  Bytes ovr2(container::kChunkPackTableOffset + 4 * (kDoorBenchPacks + 1), 0);
  for (std::uint32_t n = 0; n < kDoorBenchPacks; ++n) {
    const std::size_t at = container::kChunkPackTableOffset + 4 * n;
    store_u16le(ovr2.data() + at, static_cast<std::uint16_t>(n + 1));
    store_u16le(ovr2.data() + at + 2, static_cast<std::uint16_t>(n));
    builder.file("npc/" + std::to_string(n), door_bench_pack(static_cast<std::uint16_t>(n + 1)));
  }
  builder.file("ovr/2", ovr2);
  const Bytes ground = testing::walk_layer_chunk(testing::height_layer(-100, 60, 60, 68, 68, 0));
  builder.chunk(2, ground).chunk(3, ground);
  tw::editor::state::AppState app;
  const tw::editor::state::DiscHandle disc = testing::open_built_disc(builder.build());
  app.set_disc(disc);
  volatile std::size_t sink = 0;

  const commands::DoorPlace a{2, -500, -500, 0, std::nullopt};
  const commands::DoorPlace b{3, 500, 500, 4, std::nullopt};
  if (auto plan = commands::plan_door_link(app, disc, a, b, {}, 0, 0, true); !plan) {
    std::fprintf(stderr, "the link fails: %s: %s\n", plan.error().code.c_str(), plan.error().message.c_str());
    return std::nullopt;
  }
  const double link = tw::bench::seconds_per_run([&] {
    auto plan = commands::plan_door_link(app, disc, a, b, {}, 0, 0, true);
    sink = sink + plan->first.files.size();
  });

  // What the link reads: ovr/2 for each serving pack, every pack once for
  // the arrival points, each chunk, both copies of both packs, the executable.
  std::vector<std::string> ids = {"ovr/2", "ovr/2", "exe", "chunk/2", "chunk/3"};
  for (std::uint32_t n = 0; n < kDoorBenchPacks; ++n) ids.push_back("npc/" + std::to_string(n));
  for (const char* pack : {"npc/1", "npc/1", "npc/2", "npc/2"}) ids.emplace_back(pack);
  for (const std::string& id : ids) {
    if (!app.read_file_overlay_first(*disc, id)) {
      std::fprintf(stderr, "%s doesn't read\n", id.c_str());
      return std::nullopt;
    }
  }
  const double read = tw::bench::seconds_per_run([&] {
    for (const std::string& id : ids) sink = sink + app.read_file_overlay_first(*disc, id)->size();
  });
  std::printf("anchor: reading its %zu files %.3f ms\n", ids.size(), read * 1e3);
  std::printf("door link up to its staging %.3f ms\n", link * 1e3);
  return link / read;
}

}  // namespace

int main() {
  const double layers = layers_frame_share();
  if (layers < 0) {
    return 1;
  }
  std::printf("layers %.3f of a frame (goal <= 0.25)\n", layers);
  tw::bench::judge_goal(layers <= 0.25, "layer edit within a quarter of a frame");
  const auto doors = door_link_ratio();
  if (!doors) return 1;
  std::printf("door link ratio %.2f (goal <= 4)\n", *doors);
  tw::bench::judge_goal(*doors <= 4, "door link within 4 x the reads");
  return 0;
}
