// Seeds for the scene target: the data section of the event-script pack the
// script tests use, with each of its programs chosen in the 16 head bytes
// (chunk, actor count and kinds, ladder and walk offsets, program offset,
// answers, free roam).

#include "fuzz_seeds.hpp"
#include "tw-core/testing/script_programs.hpp"

TW_FUZZ_SEEDS(scene) {
  tw::fuzz_seeds::Seeds seeds;
  for (const std::uint64_t seed : {3u, 11u}) {
    const auto pack = tw::core::testing::build_script_pack(seed, 4, 16);
    for (std::size_t i = 0; i < pack.entries.size(); ++i) {
      std::vector<std::uint8_t> input;
      tw::fuzz_seeds::put_u16le(input, 12);                        // chunk
      input.push_back(static_cast<std::uint8_t>(i));               // actors
      input.push_back(static_cast<std::uint8_t>(0x20 + i));        // kinds
      tw::fuzz_seeds::put_u16le(input, 0);                         // ladder offset
      tw::fuzz_seeds::put_u16le(input, 0);                         // walk pointer
      tw::fuzz_seeds::put_u16le(input, pack.entries[i] & 0xFFFF);  // program
      input.push_back(0);                                          // answers
      input.push_back(1);
      input.push_back(2);
      input.push_back(static_cast<std::uint8_t>(i & 1));           // free roam
      input.resize(16, 0);
      input.insert(input.end(), pack.d_section.begin(), pack.d_section.end());
      seeds.push_back({"pack" + std::to_string(seed) + "-program" + std::to_string(i), input});
    }
  }
  return seeds;
}
