// Seeds for the prefab target: prefabs as the kit writes them, with tiles,
// cell heights, both null forms and values the readers keep unchecked.

#include <string>

#include "fuzz_seeds.hpp"
#include "tw-core/kit/prefab.hpp"

namespace kit = tw::core::kit;

TW_FUZZ_SEEDS(kit_prefab) {
  tw::fuzz_seeds::Seeds seeds;
  kit::Prefab p;
  p.name = "crate";
  p.source_chunk = 324;
  p.area = {36, 32, 37, 33};
  p.ground_y = -128;
  p.pool = {{0, 0, 0}, {32, 0, 0}, {0, -32, 0}, {32, -32, 0}};
  kit::PrefabPrim quad;
  quad.prim = {5, 0x2C, 4, {0, 1, 2, 3}, {}, {{{0, 0}, {7, 0}, {0, 7}, {7, 7}}}, 0x7800, 0x0008};
  quad.tile = 0;
  p.prims = {quad};
  p.tiles = {{8, 8, std::string(64, 'a'), std::vector<std::uint16_t>(16, 0x7FFF), kit::TileOrigin{8, 0, 0, 0x7800}}};
  p.heights = {kit::CellHeight::rel(0), kit::CellHeight::blocked(), kit::CellHeight::rel(-32768),
               kit::CellHeight::rel(32)};
  seeds.push_back(tw::fuzz_seeds::text_seed("crate.json", kit::write_prefab_json(p)));
  p.stock = "chest";
  p.stock_rev = 2;
  p.design = "house-a";
  p.category = "Interiors";
  p.prims[0].prim.n = 7;
  p.prims[0].prim.idx = {9, 65535, 0, 1};
  p.prims[0].tile = 40;
  p.tiles[0].pixels = "F";
  seeds.push_back(tw::fuzz_seeds::text_seed("odd.json", kit::write_prefab_json(p)));
  seeds.push_back(tw::fuzz_seeds::text_seed(
      "minimal.json",
      R"({"name":"","source_chunk":0,"area":[0,0,0,0],"ground_y":0,"pool":[],"prims":[],"tiles":[],)"
      R"("heights":[{"Blocked":null}],"stock":null,"design":null})"));
  // An open box: its missing back and top give the seal pass caps, a floor
  // and back faces to make.
  kit::Prefab shelf;
  shelf.name = "shelf";
  shelf.area = {0, 0, 1, 1};
  shelf.pool = {{0, -64, 0}, {64, -64, 0}, {0, 0, 0}, {64, 0, 0}, {0, -64, 64}, {64, -64, 64}, {0, 0, 64}, {64, 0, 64}};
  const auto face = [](std::uint16_t a, std::uint16_t b, std::uint16_t c, std::uint16_t d) {
    kit::PrefabPrim q;
    q.prim = {7, 0x3D, 4, {a, b, d, c}, {{{10, 20, 30}, {20, 30, 40}, {30, 40, 50}, {40, 50, 60}}},
              {{{0, 0}, {31, 0}, {0, 31}, {31, 31}}}, 0x7800, 0x0008};
    return q;
  };
  shelf.prims = {face(1, 3, 7, 5), face(0, 1, 5, 4), face(2, 6, 7, 3), face(4, 5, 7, 6), face(0, 2, 3, 1)};
  seeds.push_back(tw::fuzz_seeds::text_seed("open-box.json", kit::write_prefab_json(shelf)));
  return seeds;
}
