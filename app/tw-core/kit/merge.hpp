#pragma once
// Putting several prefabs together: each is placed at its own cell, turn and
// lift onto one scratch chunk, and the scratch chunk is captured back as one
// new prefab whose tiles keep pointing at the video-memory places their parts
// were cut from, where those are known.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tw-core/error/edit_error.hpp"
#include "tw-core/kit/prefab.hpp"

namespace tw::core::kit {

struct MergeItem {
  std::reference_wrapper<const Prefab> prefab;
  std::int16_t lift = 0;
  std::uint8_t col = 0;
  std::uint8_t row = 0;
  std::uint8_t rot = 0;
};

// PREFAB_EMPTY "Nothing to put together." for an empty list; placement and
// capture errors pass through.
EditResult<Prefab> prefab_from_polygons(const std::vector<MergeItem>& items, std::string name);

}  // namespace tw::core::kit
