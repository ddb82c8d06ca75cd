// A door link up to its staging (the serving packs, both walk maps with the
// arrival and box checks, both rebuilt packs and the area pack table) on a
// synthetic game of 50 NPC packs, against the anchor of reading the files it
// reads through the same disc and overlay, measured in the same run. Prints
// "door link ratio R" (goal: R <= 4).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "editor/commands/edits/doors.hpp"
#include "tw-core/container/pack_tables.hpp"
#include "tw-core/testing/chunks.hpp"
#include "tw-core/testing/opened_disc.hpp"
#include "tw-core/testing/pack_builder.hpp"
#include "tw-core/testing/release_images.hpp"
#include "tw-core/world/walk_map.hpp"

namespace {

using namespace tw;
using Clock = std::chrono::steady_clock;
constexpr std::uint32_t kPacks = 50;

template <class F>
double best_seconds(int rounds, int reps, F&& f) {
  double best = 1e30;
  for (int r = 0; r < rounds; ++r) {
    const auto t0 = Clock::now();
    for (int i = 0; i < reps; ++i) f();
    const std::chrono::duration<double> d = Clock::now() - t0;
    best = std::min(best, d.count() / reps);
  }
  return best;
}

// Eight people and a table-1 door into `chunk`; room in table 2 for added doors.
core::Bytes area_pack(std::uint16_t chunk) {
  core::testing::PackSpec spec;
  spec.models = {core::Bytes(64, 0x11)};
  spec.table2_place = core::testing::Table2Place::AfterTable1;
  spec.table1 = {{chunk, {{0, {core::testing::door_words(0, 0, 0, chunk, 0, 0, 0, 5)}}}}};
  spec.table2 = {{chunk, {{0, std::vector<core::testing::PackTriggerWords>(6, core::testing::short_words(-1, -2, 8, 0))}}}};
  spec.ladders = {{0xA005, 100, 0, 200, 7, 0xA000, 0x7FFF}};
  spec.programs = {core::Bytes{0x00}};
  for (int i = 0; i < 8; ++i) spec.actors.push_back({.home = 1, .model = 0, .d = 0x0201, .program = 0, .ladder = 0});
  return core::testing::build_npc_pack(spec).bytes;
}

}  // namespace

int main() {
  core::testing::place_tables_by_builtin_layouts();
  core::testing::DiscBuilder builder;
  // ovr/2 serves chunk n + 1 with pack n.
  core::Bytes ovr2(core::container::kChunkPackTableOffset + 4 * (kPacks + 1), 0);
  for (std::uint32_t n = 0; n < kPacks; ++n) {
    const std::size_t at = core::container::kChunkPackTableOffset + 4 * n;
    core::store_u16le(ovr2.data() + at, static_cast<std::uint16_t>(n + 1));
    core::store_u16le(ovr2.data() + at + 2, static_cast<std::uint16_t>(n));
    builder.file("npc/" + std::to_string(n), area_pack(static_cast<std::uint16_t>(n + 1)));
  }
  builder.file("ovr/2", ovr2);
  const core::Bytes ground = core::testing::walk_layer_chunk(core::testing::height_layer(-100, 60, 60, 68, 68, 0));
  builder.chunk(2, ground).chunk(3, ground);
  editor::state::AppState app;
  const editor::state::DiscHandle disc = core::testing::open_built_disc(builder.build());
  app.set_disc(disc);
  volatile std::size_t sink = 0;

  const editor::commands::DoorPlace a{2, -500, -500, 0, std::nullopt};
  const editor::commands::DoorPlace b{3, 500, 500, 4, std::nullopt};
  const double t_link = best_seconds(5, 5, [&] {
    auto plan = editor::commands::plan_door_link(app, disc, a, b, {}, 0, 0, true);
    if (!plan) {
      std::fprintf(stderr, "%s: %s\n", plan.error().code.c_str(), plan.error().message.c_str());
      std::exit(1);
    }
    sink = sink + plan->first.files.size();
  });

  // What the link reads: ovr/2 for each serving pack, each chunk with every
  // pack for its arrival points, both copies of both packs, the executable.
  std::vector<std::string> ids = {"ovr/2", "ovr/2", "exe"};
  for (const char* chunk : {"chunk/2", "chunk/3"}) {
    ids.emplace_back(chunk);
    for (std::uint32_t n = 0; n < kPacks; ++n) ids.push_back("npc/" + std::to_string(n));
  }
  for (const char* pack : {"npc/1", "npc/1", "npc/2", "npc/2"}) ids.emplace_back(pack);
  const double t_read = best_seconds(5, 5, [&] {
    for (const std::string& id : ids) {
      auto bytes = app.read_file_overlay_first(*disc, id);
      if (!bytes) std::exit(1);
      sink = sink + bytes->size();
    }
  });
  // Of which: the two walk maps themselves.
  const double t_maps = best_seconds(5, 5, [&] {
    for (std::uint32_t chunk : {2u, 3u}) sink = sink + core::world::build_walk_map(chunk, ground, {}).stand.size();
  });
  std::printf("anchor: reading its %zu files %.3f ms\n", ids.size(), t_read * 1e3);
  std::printf("building its two walk maps %.3f ms\n", t_maps * 1e3);
  std::printf("door link up to its staging %.3f ms\n", t_link * 1e3);
  std::printf("door link ratio %.2f (goal <= 4)\n", t_link / t_read);
  return 0;
}
