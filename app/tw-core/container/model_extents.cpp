/*
 * Walks counted objects, each a chain of variable-length blocks, with one running offset and
 * summarises them without keeping the vertices. Only the first block of a chain supplies the
 * value, vertex count and largest coordinate; later ones are bounds-checked and counted so that
 * the offset lands on the next object.
 */
#include "tw-core/container/model_extents.hpp"

#include <algorithm>
#include <cstdlib>

namespace tw::core::container {
namespace {

constexpr std::uint64_t kExtentsBlockHeader = 12;
constexpr std::uint64_t kExtentsVertexSize = 6;

}  // namespace

std::optional<ModelObjectExtents> parse_model_object_extents(ByteSpan bytes) {
  auto count = read_u32le(bytes, 0);
  if (!count || *count > kMaxModelObjects) return std::nullopt;
  ModelObjectExtents result;
  std::uint64_t at = 4;
  for (std::uint32_t object = 1; object <= *count; ++object) {
    ObjectExtent extent;
    extent.object = object;
    // Every block takes at least 12 bytes, so the chain ends within bytes / 12 blocks.
    for (bool first = true;; first = false) {
      if (!fits(bytes.size(), at, kExtentsBlockHeader)) return std::nullopt;
      const std::uint8_t* header = bytes.data() + at;
      const std::uint32_t link = load_u32le(header);
      const std::uint32_t n = load_u32le(header + 8);
      // The 64-bit constant makes this product 64-bit, so a huge n cannot wrap to a small length
      // that passes the check.
      const std::uint64_t vertex_bytes = kExtentsVertexSize * n;
      if (!fits(bytes.size(), at + kExtentsBlockHeader, vertex_bytes)) return std::nullopt;
      if (first) {
        extent.first_value = load_u32le(header + 4);
        extent.first_vertices = n;
        const std::uint8_t* v = header + kExtentsBlockHeader;
        // An int holds 32768, the magnitude of -32768, which int16 cannot; it still fits the
        // uint16 result.
        int largest = 0;
        for (std::uint64_t i = 0; i < 3 * static_cast<std::uint64_t>(n); ++i) {
          largest = std::max(largest, std::abs(static_cast<int>(static_cast<std::int16_t>(load_u16le(v + 2 * i)))));
        }
        extent.max_coordinate = static_cast<std::uint16_t>(largest);
      }
      ++extent.blocks;
      at += kExtentsBlockHeader + vertex_bytes;
      if (link == 0) break;
    }
    result.objects.push_back(extent);
  }
  result.length = at;
  return result;
}

}  // namespace tw::core::container
