#pragma once
// Interior chunks for the house interiors' tests and the page tests' disc:
// a 4-bit texture page with a CLUT block of rows 480 to 511 (as the inside
// finishes are cut from), and rooms furnished the way the furniture stock
// is cut from them.

#include <cstdint>

#include "tw-core/edit/area/chunk_model.hpp"
#include "tw-core/testing/disc_builder.hpp"

namespace tw::core::testing {

// Gives the chunk a 4-bit own page of 64 × `rows` words at (x, y), its
// texels varying, and a CLUT block of 256 × 32 at (0, 480) whose entry i is
// i | 0x8001.
void set_interior_page(edit::ChunkModel& model, std::uint16_t x, std::uint16_t y, std::uint16_t rows);

// The chunks the Interiors stock is cut from (324 to 327), each holding the
// pieces the stock catalogue names in it (room pieces as boxes joined to
// one room, props as boxes standing alone), with the pages of the inside
// finishes on 324, 327 and 330.
DiscBuilder& add_interior_chunks(DiscBuilder& disc);

}  // namespace tw::core::testing
