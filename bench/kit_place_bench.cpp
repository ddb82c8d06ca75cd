// Placing a prefab into a chunk and cutting it back out, as the kit does for
// every placement of a scene run and every saved selection: a 300-polygon,
// 12-tile prefab put down on a prop-heavy chunk (ground measured around the
// footprint, tiles copied and palettes fitted, budgets checked) and captured
// again from its footprint over the ground it was put on. Timed against
// encoding that chunk in the same run. Goal: ratio R within 3. Nearly a
// third of R is the placement's own budget check, which encodes the chunk's
// sections.
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "run_timing.hpp"

#include "tw-core/edit/area/chunk_model.hpp"
#include "tw-core/kit/capture.hpp"
#include "tw-core/kit/place.hpp"
#include "tw-core/testing/kit_chunks.hpp"

namespace {

using namespace tw::core;

[[noreturn]] void fail(const char* what, const EditError& e) {
  std::fprintf(stderr, "%s failed: %s %s\n", what, e.code.c_str(), e.message.c_str());
  std::exit(1);
}

}  // namespace

int main() {
  kit::CaptureOptions cut;
  cut.skip_ground = true;
  const auto prefab =
      kit::capture_prefab(testing::kit_source_chunk(60, 12), 7, {40, 40, 49, 49}, "crates", cut, nullptr);
  if (!prefab) fail("cutting the prefab", prefab.error());
  const edit::ChunkModel chunk = testing::prop_heavy_chunk();

  // Each round places into a fresh copy of the chunk, made before its clock starts.
  std::size_t captured = 0;
  double t_kit = 1e30;
  for (int round = 0; round < 15; ++round) {
    edit::ChunkModel model = edit::clone_chunk_model(chunk);
    t_kit = std::min(t_kit, tw::bench::best_of(1, [&] {
      kit::TextureCache cache;
      const auto placed = kit::place_prefab_in_chunk(model, *prefab, {std::nullopt, 0, 60, 70, 1}, cache);
      if (!placed) fail("placing", placed.error());
      kit::CaptureOptions again = cut;
      again.ground = placed->ground_y;
      const auto back = kit::capture_prefab(model, 7, placed->footprint, "back", again, nullptr);
      if (!back) fail("capturing", back.error());
      captured = back->prims.size();
    }));
  }
  bool encoded = false;
  const double t_encode = tw::bench::best_of(15, [&] { encoded = edit::encode_chunk(chunk).has_value(); });

  std::printf("prefab: %zu polygons, %zu tiles; captured back: %zu polygons; encode %s\n", prefab->prims.size(),
              prefab->tiles.size(), captured, encoded ? "ok" : "over budget");
  std::printf("place and capture %8.3f ms\n", t_kit * 1e3);
  std::printf("encode_chunk      %8.3f ms\n", t_encode * 1e3);
  std::printf("place and capture ratio %.2f (goal: at most 3)\n", t_kit / t_encode);
  tw::bench::judge_goal(t_kit / t_encode <= 3, "place and capture within 3 x");
  return 0;
}
