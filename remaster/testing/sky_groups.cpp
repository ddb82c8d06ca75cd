/*
 * Builds sky groups and vertex pools by appending little-endian values to a byte vector. A group
 * is eight lists in a row, each a count followed by its elements.
 */
#include "testing/sky_groups.hpp"

#include "tw-core/world/chunk_geometry.hpp"

namespace tw::remaster::testing {

namespace {

void put_u32(std::vector<std::uint8_t>& b, std::uint32_t v) {
  for (int k = 0; k < 4; ++k) b.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
}
// Takes a signed value and keeps its low 16 bits, so -2 becomes FE FF.
void put_u16(std::vector<std::uint8_t>& b, std::int32_t v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(static_cast<std::uint16_t>(v) >> 8));
}

}  // namespace

std::vector<std::uint8_t> sky_group_bytes(std::uint32_t flat, std::array<std::uint32_t, 7> others,
                                          std::uint16_t first_index) {
  std::vector<std::uint8_t> b;
  put_u32(b, flat);
  for (std::uint32_t i = 0; i < flat; ++i) {
    put_u32(b, 0x20304050u);  // colour 0x50, 0x40, 0x30, code 0x20
    // Neighbouring triangles share two vertices: from first index 5 they use (5, 6, 7), then (6,
    // 7, 8). The third index has a word to itself.
    const auto v = static_cast<std::uint16_t>(first_index + i);
    put_u32(b, std::uint32_t{v} | (std::uint32_t(v + 1) << 16));
    put_u32(b, static_cast<std::uint32_t>(v + 2));
  }
  for (std::size_t k = 0; k < 7; ++k) {
    put_u32(b, others[k]);
    // List 0 is written above, so others[k] goes with kind k + 1. An empty list still writes its
    // count, which makes the smallest group 32 bytes.
    b.insert(b.end(), 4 * std::size_t{core::world::kKindWords[k + 1]} * others[k], 0);
  }
  return b;
}

std::vector<std::uint8_t> sky_pool_bytes(std::uint32_t count) {
  std::vector<std::uint8_t> b;
  for (std::uint32_t i = 0; i < count; ++i) {
    const auto v = static_cast<std::int32_t>(i);
    // Entry 3 holds 3, -3, 6, 0. From entry 16384 on, 2i no longer fits a signed halfword.
    put_u16(b, v);
    put_u16(b, -v);
    put_u16(b, 2 * v);
    put_u16(b, 0);
  }
  return b;
}

}  // namespace tw::remaster::testing
