// Seeds for the placement target: prefabs cut from the kit's test chunks
// (tiles with origins, cell heights of both kinds), a prefab too wide for
// the chunk, and records whose indices and tiles don't fit their lists.

#include <string>

#include "fuzz_seeds.hpp"
#include "tw-core/kit/capture.hpp"
#include "tw-core/kit/prefab.hpp"
#include "tw-core/testing/kit_chunks.hpp"

namespace kit = tw::core::kit;

TW_FUZZ_SEEDS(kit_place) {
  tw::fuzz_seeds::Seeds seeds;
  kit::CaptureOptions options;
  options.skip_ground = true;
  auto boxes = kit::capture_prefab(tw::core::testing::kit_source_chunk(6, 3), 7, {40, 40, 49, 49}, "boxes", options,
                                   nullptr);
  if (!boxes) return seeds;
  seeds.push_back(tw::fuzz_seeds::text_seed("boxes.json", kit::write_prefab_json(*boxes)));
  kit::Prefab wide = *boxes;
  wide.area = {0, 0, 99, 9};
  wide.heights.assign(1000, kit::CellHeight::blocked());
  seeds.push_back(tw::fuzz_seeds::text_seed("wide.json", kit::write_prefab_json(wide)));
  kit::Prefab odd = *boxes;
  odd.prims[0].prim.idx[2] = 9000;
  odd.prims[1].tile = 17;
  odd.tiles[0].pixels.pop_back();
  odd.tiles[1].palette.resize(3);
  seeds.push_back(tw::fuzz_seeds::text_seed("odd.json", kit::write_prefab_json(odd)));
  kit::Prefab tall = *boxes;
  tall.tiles[0].h = 300;
  tall.tiles[0].pixels.assign(std::size_t{tall.tiles[0].w} * 300, 'c');
  seeds.push_back(tw::fuzz_seeds::text_seed("tall-tile.json", kit::write_prefab_json(tall)));
  return seeds;
}
