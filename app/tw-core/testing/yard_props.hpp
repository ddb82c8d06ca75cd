#pragma once
// The yard props' source chunks for the house tests and the page tests'
// disc: a box standing in each yard prop's cell of the chunk the stock
// catalogue cuts it from.

#include <cstdint>
#include <set>

#include "tw-core/testing/chunk_meshes.hpp"
#include "tw-core/testing/disc_builder.hpp"

namespace tw::core::testing {

// Adds to chunk `id`, in the yard props' order, a box for every yard prop
// cut from it, each in a group of its own: 24 × 24 and 60 high, 4 units inside
// the prop's cell; the hay cart's reaches 16 units into the cells on either
// side along x.
void add_yard_prop_boxes(ChunkMeshBuilder& chunk, std::uint32_t id);

// Adds to chunk `id`, in catalogue order, a box for every outdoor stock
// entry cut from it, each in a group of its own: a prop's as
// add_yard_prop_boxes stands one (the same boxes for the yard props), an
// area's 2 × 2 cells and 60 high at the area's middle.
void add_stock_boxes(ChunkMeshBuilder& chunk, std::uint32_t id);

// The chunks the outdoor stock (the entries cut from a cell or an area,
// not from a room, the Interiors) is cut from.
std::set<std::uint32_t> outdoor_stock_chunk_ids();

// Puts on the disc every outdoor stock entry's source chunk but those in
// `skip`: level ground and the boxes of add_stock_boxes.
DiscBuilder& add_outdoor_stock_chunks(DiscBuilder& disc, const std::set<std::uint32_t>& skip = {});

// The village chunk 78 house designs are built from: level ground, the
// boxes of add_stock_boxes, texels in every corner of its page and every
// palette filled, so the tiles cut from it show.
edit::ChunkModel painted_village_chunk();

// The chunks the yard props are cut from.
std::set<std::uint32_t> yard_prop_chunk_ids();

// Puts on the disc every yard prop's source chunk but those in `skip`: level
// ground and the boxes of add_yard_prop_boxes.
DiscBuilder& add_yard_prop_chunks(DiscBuilder& disc, const std::set<std::uint32_t>& skip = {});

}  // namespace tw::core::testing
