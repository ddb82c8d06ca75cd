#pragma once
// Interior chunks for the house interiors' tests and the page tests' disc:
// a 4-bit texture page with a CLUT block of rows 480 to 511 (as the inside
// finishes are cut from), and rooms furnished the way the furniture stock
// is cut from them.

#include <cstdint>
#include <vector>

#include "tw-core/edit/area/chunk_model.hpp"
#include "tw-core/testing/disc_builder.hpp"

namespace tw::core::testing {

// Gives the chunk a 4-bit own page of 64 × `rows` words at (x, y), its
// texels varying, and a CLUT block of 256 × 32 at (0, 480) whose entry i is
// i | 0x8001.
void set_interior_page(edit::ChunkModel& model, std::uint16_t x, std::uint16_t y, std::uint16_t rows);

// A piece of furniture stock: a room piece fills cells c0..c1 by r0..r1; a
// prop stands on the one cell (c0, r0).
struct InteriorPiece {
  bool room = true;
  std::uint8_t c0 = 0, r0 = 0, c1 = 0, r1 = 0;
};

// A blank chunk holding, when any room piece is given, one room 200 units
// high (walls of one texture from x and z -1500 to 1500, the floor a grid
// of quads through every room piece's corners) with each room piece an
// untextured box 40 high standing on the floor 4 units inside its cells,
// joined to the room; and each prop an untextured box 20 × 20 and 70 high
// centred on its cell, standing alone.
edit::ChunkModel furnished_interior_chunk(std::uint32_t id, const std::vector<InteriorPiece>& pieces);

// The chunks the Interiors stock is cut from (324 to 327), each holding the
// pieces the stock catalogue names in it, with the pages of the inside
// finishes on 324, 327 and 330.
DiscBuilder& add_interior_chunks(DiscBuilder& disc);

}  // namespace tw::core::testing
