// Seeds for the scene target: an empty scene and one holding every record,
// as the kit writes them, and the array form.

#include <string>

#include "fuzz_seeds.hpp"
#include "tw-core/kit/scene.hpp"

namespace kit = tw::core::kit;

TW_FUZZ_SEEDS(kit_scene) {
  tw::fuzz_seeds::Seeds seeds;
  seeds.push_back(tw::fuzz_seeds::text_seed("empty.json", kit::write_scene_json(kit::Scene{})));
  kit::Scene s;
  // The first placement sets the optional last value and the second leaves it empty, so both forms
  // are written.
  s.placements = {{"house-1", "stock-pine", 10, 20, 1, -64, std::int16_t{-200}}, {"b", "hut", 0, 255, 0, 0, {}}};
  s.heights = {{16383, -70000}, {0, 5}};
  s.zones = {{7, 300}};
  s.ground = kit::GroundMap{{{1, 0, 0}, {5, -1, 2}}};
  s.cuts = {{{0, -128, 0}, {64, -96, 64}}};
  kit::PieceMove move;
  move.piece = {"00ff00ff00ff00ff", 12, {-1, -2, -3}, {1, 2, 3}};
  move.copy = true;
  move.hold = true;
  s.pieces = {move};
  s.carried = {{3, 0x40, {1, -2, 3, 0xFFFF}, {4, 5, -6, 0}}};
  s.taken = {{3, 7, false}, {4, 1, true}};
  s.sculpt = kit::SculptMap{{0, -2048, 2048}};
  s.land = kit::LandMap{{{1, 2, 0, 1}, {0, 0, 0, 0}}, 9, {{0, 1, 2, 3}}};
  s.insides = {{"house-1", {{{-1, 1400}, {0, 1401}}, 99}}};
  seeds.push_back(tw::fuzz_seeds::text_seed("full.json", kit::write_scene_json(s)));
  // The eleven values stand in the order the fields are filled above, from placements to insides.
  // The placement gives five of its seven values, and the map keys, even -1, are strings because
  // JSON object keys must be.
  seeds.push_back(tw::fuzz_seeds::text_seed("array.json", R"([[["p","x",1,2,3]],{"1":2},{},null,[],[],[],[],null,null,{"a":[{"-1":2},3]}])"));
  return seeds;
}
