// Seeds for the design check: the presets, and designs that reach each
// group of checks (wings, ends, walls, colours, extras, yard, inside).

#include <string>

#include "fuzz_seeds.hpp"
#include "tw-core/house/presets.hpp"

// The fuzz target returns at once on text the reader refuses, so a seed is useful only while it
// parses. The literal seeds below need a change by hand when a key is renamed; the presets follow
// the writer.
TW_FUZZ_SEEDS(house_checks) {
  using tw::fuzz_seeds::text_seed;
  tw::fuzz_seeds::Seeds seeds;
  for (const auto& preset : tw::core::house::build_house_presets()) {
    std::string text;
    // The string starts empty for each preset, so no seed carries the text of the one before.
    tw::core::house::write_house_design_json(preset.design, text);
    seeds.push_back(text_seed("preset-" + preset.id, text));
  }
  // One wing claims 3 storeys in a house of 2, another claims 0, and one starts at 250 with length
  // 200.
  seeds.push_back(text_seed(
      "wings",
      R"({"name":"H","storeys":2,"wings":[{"at":[0,0],"length":4,"along":"x"},{"at":[250,3],"length":200,"along":"z","storeys":3},{"at":[1,1],"length":2,"along":"x","storeys":0}]})"));
  // Wings one module long: the second starts at 3, where the first ends (0 + 3), one module
  // across, and the third stands apart.
  seeds.push_back(text_seed(
      "ends", R"({"name":"H","storeys":1,"wings":[{"at":[0,0],"length":3,"along":"x"},{"at":[3,1],"length":1,"along":"x"},{"at":[8,8],"length":1,"along":"z"}]})"));
  // The wing at [3,1] has one storey, yet a balcony names storey 1 there. A window and a chimney
  // sit at [9,9], away from both wings, and the same porch is listed twice.
  seeds.push_back(text_seed(
      "walls-extras",
      R"({"name":"H","storeys":2,"wings":[{"at":[0,1],"length":3,"along":"x"},{"at":[3,1],"length":2,"along":"x","storeys":1}],"walls":[{"storey":0,"at":[1,1],"side":"south","kind":"door"},{"storey":1,"at":[0,1],"side":"north","kind":"door"},{"storey":5,"at":[9,9],"side":"east","kind":"window"}],"chimneys":[[0,1],[9,9]],"extras":[{"kind":"balcony","storey":1,"at":[3,1],"side":"south"},{"kind":"porch","storey":0,"at":[1,1],"side":"south"},{"kind":"porch","storey":0,"at":[1,1],"side":"south"}]})"));
  // Pairs a retail key with custom palettes of no entries and of sixteen.
  seeds.push_back(text_seed(
      "colours",
      R"({"name":"H","style":"stone-amos","storeys":3,"wings":[{"at":[0,0],"length":2,"along":"x"}],"colours":{"roof":{"kind":"retail","key":"green"},"trim":{"kind":"custom","palette":[]},"walls":{"kind":"custom","palette":[1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16]}}})"));
  // The plot holds modules 0 to 3, so both gates are in its last column, on opposite sides of one
  // module. A patch shares [1,1] with the wing's start and the porch.
  seeds.push_back(text_seed(
      "yard",
      R"({"name":"H","storeys":1,"wings":[{"at":[1,1],"length":2,"along":"x"}],"extras":[{"kind":"porch","storey":0,"at":[1,1],"side":"south"}],"yard":{"at":[0,0],"size":[4,4],"gates":[{"at":[3,2],"side":"west"},{"at":[3,2],"side":"east"}],"patches":[{"at":[1,1],"material":5},{"at":[0,0],"material":9}],"props":[{"item":"cart","at":[4,5]},{"item":"barrel","at":[3,7]},{"item":"well","at":[2,2]}]}})"));
  seeds.push_back(text_seed(
      "inside",
      R"({"name":"H","storeys":1,"wings":[{"at":[0,0],"length":2,"along":"x"}],"walls":[{"storey":0,"at":[0,0],"side":"south","kind":"door"}],"inside":{"furniture":[{"storey":0,"item":"chest","at":[1,1]},{"storey":0,"item":"sofa","at":[2,2]}]}})"));
  // Parts here refer to each other by position: the front lock repeats the door's cell and side,
  // the stair lock repeats the storey 0 stair, and the hatch sits on the cellar outline's cell.
  // Moving one means moving its partner, or the seed no longer reaches the checks on matching
  // pairs.
  seeds.push_back(text_seed(
      "inside-full",
      R"({"name":"H","storeys":2,"wings":[{"at":[0,0],"length":4,"along":"x"}],"walls":[{"storey":0,"at":[1,0],"side":"south","kind":"door"}],"chimneys":[[3,1]],"yard":{"at":[0,0],"size":[6,4]},"inside":{"walls":[{"storey":0,"at":[6,0],"along":"z","door":true},{"storey":0,"at":[6,1],"along":"z"}],"rooms":[{"storey":0,"at":[0,0],"floor":"planks","walls":"logs"}],"furniture":[{"storey":0,"item":"hearth","at":[18,8],"lit":true},{"storey":0,"item":"crate","at":[18,0],"action":{"kind":"chest","item":3,"flag":288}},{"storey":-1,"item":"pot","at":[12,1],"action":{"kind":"examine","line":"A pot."}}],"stairs":[{"storey":0,"at":[5,2],"rises":"east"},{"storey":-1,"at":[8,0],"rises":"north"}],"cellar":{"outline":[[4,0,1,1]],"hatch":{"at":[4,0],"side":"east"}},"residents":[{"storey":0,"at":[12,6],"pack":1,"slot":0,"name":"Ann","line":"Hi","route":[[15,8],[12,8]]}],"music":3,"locks":[{"door":{"kind":"front","at":[1,0],"side":"south"},"flag":64,"key":2},{"door":{"kind":"stair","storey":0,"at":[5,2]},"flag":65}]}})"));
  return seeds;
}
