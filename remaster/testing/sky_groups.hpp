#pragma once
// Sky cell groups and vertex pools as the game keeps them in memory, for the
// remaster's sky cell tests and benchmarks.

#include <array>
#include <cstdint>
#include <vector>

namespace tw::remaster::testing {

// A group whose list 0 holds `flat` F3 polygons over vertices (i, i + 1, i + 2)
// from `first_index` and whose other lists hold `others[k]` zero elements each.
std::vector<std::uint8_t> sky_group_bytes(std::uint32_t flat, std::array<std::uint32_t, 7> others = {},
                                          std::uint16_t first_index = 0);

// A pool of `count` 8-byte entries, entry i at (i, -i, 2i).
std::vector<std::uint8_t> sky_pool_bytes(std::uint32_t count);

}  // namespace tw::remaster::testing
