// Seeds for the character-add target: flags, steps and switches, then TMD
// models of the test builders.

#include "fuzz_seeds.hpp"
#include "tw-core/testing/containers.hpp"

namespace t = tw::core::testing;

TW_FUZZ_SEEDS(characters_add) {
  tw::fuzz_seeds::Seeds seeds;
  t::TmdSpec tmd;
  tmd.objects.push_back({4, 2, {}, 0});
  const tw::core::Bytes model = t::tmd_file(tmd);
  for (std::uint8_t sw : {0, 1, 3, 0x13}) {
    tw::core::Bytes s{0x00, 0x20, 3, sw};
    s.insert(s.end(), model.begin(), model.end());
    seeds.push_back({"model-" + std::to_string(sw), s});
  }
  return seeds;
}
