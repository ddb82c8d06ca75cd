#pragma once
// Chunk files (256000 bytes) written byte by byte from the file layout, apart
// from the chunk encoder, so that tests can check the encoder and the readers
// against a second writer; and walk-height layers for the walk-map cases.

#include <array>
#include <cstdint>
#include <vector>

#include "tw-core/bytes/bytes.hpp"
#include "tw-core/world/chunk_geometry.hpp"

namespace tw::core::testing {

struct ChunkSpecGroup {
  std::vector<world::ChunkPolygon> polygons;  // written kind by kind, stable within a kind
  std::array<std::int16_t, 3> centre{};
};

struct ChunkSpec {
  std::vector<ChunkSpecGroup> groups;
  std::vector<world::Vertex> vertices;
  std::vector<std::uint16_t> heights = std::vector<std::uint16_t>(world::kCells, 0);
  std::vector<std::uint8_t> zones = std::vector<std::uint8_t>(world::kCells, 0);
  std::uint32_t page_flags = 0x0A;
  bool has_clut = true;
  std::array<std::uint16_t, 4> clut_rect = {32, 480, 16, 1};  // x, y, w, h
  std::vector<std::uint16_t> clut_entries = std::vector<std::uint16_t>(16, 0);
  std::array<std::uint16_t, 4> image_rect = {640, 0, 4, 4};
  Bytes image = Bytes(32, 0);
  Bytes base = Bytes(world::kChunkBytes, 0);  // bytes no section covers come from here
};

// The file the editor's writer gives for this ChunkSpec: group records with the pool
// at 4 + 16 n, list blocks in group order, walk-height and zone rows shared
// with the row written just before, the TIM at 0x2E000.
Bytes chunk_file(const ChunkSpec& spec);

// One opaque grey quad (colour 100) over the middle quarter of the chunk, 10 units up.
Bytes middle_quad_chunk();

// A chunk of a whole synthetic world: an 8 by 8 grid of flat-coloured quads
// over the chunk (over its middle half for an interior, id 324 and up), in
// four draw groups of quadrants; the ground's level, tilt and colours vary by
// id, the walk heights follow the level with a raised block, and every third
// chunk is encounter zone 100.
Bytes varied_world_chunk(std::uint32_t id);

// A spec with `groups` groups of one F3 each over three vertices.
ChunkSpec many_groups_spec(std::uint32_t groups);

// Files the readers must treat with care.
Bytes chunk_with_groups(std::uint32_t groups);       // group count word as given, each group's lists empty
Bytes chunk_list_past_section();                     // group 0's list 7 ends one byte past 0x2A800
// One group per entry of `f3_per_group`, each pointing at a block whose list 0
// holds that many F3 packets (indices 0, 1, 2); groups asking for the same
// number share one block, so a small file can decode to many polygons.
Bytes chunk_sharing_lists(const std::vector<std::uint32_t>& f3_per_group);
Bytes chunk_clut_past_region();                      // a CLUT block length putting the image block past 0x3E800
Bytes chunk_clut_too_large();                        // a CLUT of 33783 entries

// A chunk file whose walk heights are `heights` (a lone positive cell, which
// the format cannot hold, reads back as 0), everything else empty.
Bytes walk_layer_chunk(const std::vector<std::uint16_t>& heights);

// 16384 cells at `floor`, with the block of columns c0..c1-1 and rows
// r0..r1-1 set to `block`.
std::vector<std::uint16_t> height_layer(std::int16_t floor, std::uint32_t c0 = 0, std::uint32_t r0 = 0,
                                        std::uint32_t c1 = 0, std::uint32_t r1 = 0, std::int16_t block = 0);

// The well-formed chunk that chunk fuzz targets write their input over: five
// draw groups and a raised block in the height layer.
Bytes fuzz_base_chunk();
// `fuzz_base_chunk()` with the input's bytes after its first four written at
// the offset those four give (modulo the chunk size, cut at the chunk's end).
// The input must be at least four bytes long.
Bytes patched_fuzz_chunk(ByteSpan input);

}  // namespace tw::core::testing
