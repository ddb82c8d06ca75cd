#pragma once
// The object index of a pose block (NPC packs, character files, toy files).

#include <cstdint>
#include <optional>
#include <vector>

#include "tw-core/bytes/bytes.hpp"

namespace tw::core::container {

inline constexpr std::uint32_t kMaxModelObjects = 256;

struct ObjectExtent {
  std::uint32_t object = 0;        // counting from 1
  std::uint32_t first_value = 0;   // the first block's value word
  std::uint32_t first_vertices = 0;  // the first block's vertex count
  std::uint32_t blocks = 0;
  std::uint16_t max_coordinate = 0;  // largest |coordinate| of the first block
  friend bool operator==(const ObjectExtent&, const ObjectExtent&) = default;
};

struct ModelObjectExtents {
  std::vector<ObjectExtent> objects;
  std::uint64_t length = 0;  // bytes the data uses, from its start
  friend bool operator==(const ModelObjectExtents&, const ModelObjectExtents&) = default;
};

// Reads a 32-bit object count (at most 256) and that many objects, each a chain
// of blocks (12-byte header: link word, 0 on the last block; value; vertex count
// n; then n vertices of three signed 16-bit coordinates). None when the data
// ends before the last block of the last object.
std::optional<ModelObjectExtents> parse_model_object_extents(ByteSpan bytes);

}  // namespace tw::core::container
