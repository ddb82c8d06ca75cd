#pragma once
// The simplest prefab the placement and runner tests put down.

#include <cstdint>

#include "tw-core/kit/prefab.hpp"

namespace tw::core::kit::place_test {

// One untextured quad standing in the first cell of a cols × rows area,
// every cell left as the chunk has it.
inline Prefab plain_prefab(std::uint8_t cols, std::uint8_t rows) {
  Prefab p;
  p.name = "post";
  p.area = {0, 0, static_cast<std::uint8_t>(cols - 1), static_cast<std::uint8_t>(rows - 1)};
  p.pool = {{0, 0, 0}, {32, 0, 0}, {0, -32, 0}, {32, -32, 0}};
  PrefabPrim q;
  q.prim = {2, 0x28, 4, {0, 1, 2, 3}, {}, {}, 0, 0};
  p.prims = {q};
  p.heights.assign(std::size_t{cols} * rows, CellHeight::rel(0));
  return p;
}

}  // namespace tw::core::kit::place_test
