// Seeds for the cell-paint target: a lone height, a pair, a zone, a cell
// past the grid and a value out of range.

#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

#include "fuzz_seeds.hpp"

TW_FUZZ_SEEDS(chunk_cells) {
  const auto paints = [](std::initializer_list<std::pair<std::uint32_t, std::int32_t>> list) {
    std::vector<std::uint8_t> out;
    for (const auto& [cell, value] : list) {
      tw::fuzz_seeds::put_u32le(out, cell);
      tw::fuzz_seeds::put_u32le(out, static_cast<std::uint32_t>(value));
    }
    return out;
  };
  tw::fuzz_seeds::Seeds seeds;
  seeds.push_back({"lone", paints({{645, 12}})});
  seeds.push_back({"pair", paints({{645, 12}, {646, 12}})});
  seeds.push_back({"zone", paints({{0x80000000u | 645, 68}})});
  seeds.push_back({"past", paints({{16384, 0}})});
  seeds.push_back({"value", paints({{3, 40000}})});
  return seeds;
}
