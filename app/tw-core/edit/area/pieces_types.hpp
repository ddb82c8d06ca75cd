#pragma once
// The pieces of a chunk's baked mesh: cut boxes, pieces, the split result and
// the resolved form of a recorded piece move.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tw-core/edit/area/polygon_ops.hpp"
#include "tw-core/json/fields.hpp"

namespace tw::core::edit {

// A box drawn by the user; a cut's index is its place in the list. Read and
// written with each corner as [x, y, z].
struct Cut {
  Position min{};
  Position max{};

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<Cut>("Cut", field("min", &Cut::min), field("max", &Cut::max));
  }
  friend bool operator==(const Cut&, const Cut&) = default;
};

struct ChunkPiece {
  std::vector<PolygonKey> polygons;  // ascending in a split's result
  std::uint64_t decals = 0;
  std::optional<std::uint16_t> cut;
  Position min{32767, 32767, 32767};
  Position max{-32768, -32768, -32768};
  bool fixed = false;  // the box reaches into the next chunk
};

struct PieceSplit {
  std::vector<ChunkPiece> pieces;
  std::vector<PolygonKey> loose;                   // decals that joined no piece
  std::map<std::string, std::uint64_t> kinds;      // "decal", "prop", "terrain"
};

// One change to one piece, by its place in the split's list.
struct ResolvedMove {
  std::uint64_t piece = 0;
  std::int16_t dc = 0;
  std::int16_t dr = 0;
  std::uint8_t turns = 0;  // 0..3
  bool remove = false;     // "delete"
  bool copy = false;
  bool hold = false;
  friend bool operator==(const ResolvedMove&, const ResolvedMove&) = default;
};

// Walk-cell indices (row * 128 + column), ascending.
using CellSet = std::set<std::uint32_t>;

// Widens the piece's box by every corner of the polygon.
void grow_piece_box(ChunkPiece& piece, const ChunkModel& model, PolygonKey key);

}  // namespace tw::core::edit
