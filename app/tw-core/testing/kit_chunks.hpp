#pragma once
// Chunks for the construction kit's placement and capture tests, fuzz seeds
// and benchmarks: painted 4-bit tiles with palettes of their own in the
// page, textured boxes over them, and a chunk crowded with props.
#include <cstdint>
#include <utility>
#include <vector>

#include "tw-core/edit/area/chunk_model.hpp"

namespace tw::core::testing {

// Paints texels x..x+w-1 by rows y..y+h-1 of the own page (rows from the
// page's top) with a pattern that differs from texel to texel and by `seed`.
void paint_page_rect(edit::ChunkModel& model, std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h,
                     std::uint32_t seed);
// Writes 16 non-zero colours, varied by `seed`, into palette slot `slot` of
// the CLUT block (slots row by row) and answers the slot's CLUT word.
std::uint16_t fill_palette_slot(edit::ChunkModel& model, std::uint32_t slot, std::uint32_t seed);

// Blank chunk 7 with a ground quad at y 0 (untextured, group 0) and `boxes`
// textured boxes of 5 quads standing on it within cells 40..49 by 40..49,
// groups of 8 boxes. Box k shows 32 × 32 tile k % tiles, painted at page
// texel (32 (t % 8), 32 (t / 8)) with palette slot t. Walk heights: 0 on
// the ground, -41 on the cells under each box's top. tiles ≤ 16.
edit::ChunkModel kit_source_chunk(std::uint32_t boxes, std::uint32_t tiles);

// Level ground tiles textured from a borrowed page, and 160 boxes of varied
// size off the grid over 16 draw groups, textured from the own page's 16 × 16
// texels at 0, 0 with palette slot 1.
edit::ChunkModel prop_heavy_chunk();

// An overworld chunk of open sea: one sea quad per tile on the 33 × 33
// lattice at y 0, in 64 groups of 4 × 4 tiles, with walk heights -1. Tiles
// (column, row) in `land` get a flat land quad at y -128 instead.
edit::ChunkModel sea_chunk(const std::vector<std::pair<int, int>>& land = {});

// A world map picture: a 4-bit TIM with a 44-byte palette block whose 256
// rows of 128 bytes (at `offset` into the image data, rows `stride` bytes
// apart) hold `fill` in every pixel.
Bytes world_map_picture(std::uint32_t stride, std::uint32_t offset, std::uint8_t fill);

}  // namespace tw::core::testing
