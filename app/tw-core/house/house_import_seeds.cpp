// Seeds for the house-file import: every preset as an exported file, and
// files the import refuses at each of its checks.

#include <string>

#include "fuzz_seeds.hpp"
#include "tw-core/house/house_file_io.hpp"
#include "tw-core/house/presets.hpp"

TW_FUZZ_SEEDS(house_import) {
  using tw::fuzz_seeds::text_seed;
  tw::fuzz_seeds::Seeds seeds;
  for (const auto& preset : tw::core::house::build_house_presets()) {
    auto file = tw::core::house::write_house_file(preset.design, "Tarnwick 0.9.1");
    // A preset that can't be written is left out without notice, so there may be fewer seeds than
    // presets.
    if (file) seeds.push_back(text_seed("preset-" + preset.id, *file));
  }
  // Format 9 is above house_file_format, so the import stops at the head.
  seeds.push_back(text_seed("newer", R"({"twhouse":9,"app":"Tarnwick 9","design":{"name":"H","storeys":1,"wings":[]}})"));
  seeds.push_back(text_seed(
      "style", R"({"twhouse":1,"design":{"name":"H","style":"glass","storeys":1,"wings":[{"at":[0,0],"length":2,"along":"x"}]}})"));
  seeds.push_back(text_seed(
      "prop",
      R"({"twhouse":1,"design":{"name":"H","storeys":1,"wings":[{"at":[1,1],"length":2,"along":"x"}],"yard":{"at":[0,0],"size":[4,4],"props":[{"item":"cart","at":[2,2]}]}}})"));
  // A wing of length 3 from x = 15 runs through modules 15, 16 and 17, while a 16-module plan ends
  // at 15.
  seeds.push_back(text_seed(
      "plan", R"({"twhouse":1,"design":{"name":"H","storeys":1,"wings":[{"at":[15,2],"length":3,"along":"x"}]}})"));
  return seeds;
}
