// Seeds for the walk path target: a walker on record 2 with walks that
// stop, wait on a flag, turn and walk, loop and start over, over a small
// data section holding the words at offset 0.

#include "fuzz_seeds.hpp"

TW_FUZZ_SEEDS(walk_trace) {
  const std::vector<std::vector<std::uint16_t>> walks = {
      {0x0000}, {0x8004, 0x1002, 0x2010, 0x0123, 0x0000}, {0x8004, 0x2004, 0x2004, 0x4000}, {0x8004, 0x2004, 0xB000},
      {0x8001, 0x2FFF}, {0x5000}, {0x7000}, {0x7123, 0x8002, 0x2008, 0x0000}};
  tw::fuzz_seeds::Seeds seeds;
  for (std::size_t i = 0; i < walks.size(); ++i) {
    std::vector<std::uint8_t> input;
    input.push_back(2);                          // actors: 4
    input.push_back(0xFF);                       // all in the chunk
    tw::fuzz_seeds::put_u16le(input, 0x40);      // ladders
    input.push_back(0x08);                       // record 3 a torch flame
    tw::fuzz_seeds::put_u16le(input, 0);         // walk offset
    tw::fuzz_seeds::put_u16le(input, 0);         // x
    tw::fuzz_seeds::put_u16le(input, 100);       // h
    tw::fuzz_seeds::put_u16le(input, 0);         // z
    tw::fuzz_seeds::put_u16le(input, 1024);      // facing
    tw::fuzz_seeds::put_u16le(input, 0x123);     // flags
    tw::fuzz_seeds::put_u16le(input, i % 2 == 0 ? 0 : 0x41);
    tw::fuzz_seeds::put_u16le(input, 0);
    tw::fuzz_seeds::put_u16le(input, 1199);      // limit
    input.push_back(2);                          // walker
    for (const std::uint16_t w : walks[i]) tw::fuzz_seeds::put_u16le(input, w);
    input.resize(input.size() + 0x60, 0);
    seeds.push_back({"walk" + std::to_string(i), input});
  }
  return seeds;
}
