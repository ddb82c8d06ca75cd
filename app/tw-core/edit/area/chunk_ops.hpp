#pragma once
// New chunks and small operations on the chunk model; walk heights baked from
// the mesh; the positive single height cells the row writer stores as 0.

#include <cstdint>
#include <span>
#include <vector>

#include "tw-core/edit/area/chunk_model.hpp"

namespace tw::core::edit {

ChunkModel new_blank_chunk(std::uint32_t id);
ChunkModel new_flat_ground_chunk(std::uint32_t id);
void normalise_texture_page(ChunkModel& model);
// Recomputes group g's centre (middle of its bounding box); g < group count.
void refresh_group_bounds(ChunkModel& model, std::size_t g);
bool all_u16_zero(std::span<const std::uint16_t> values);
bool all_words_zero(std::span<const std::array<std::uint8_t, 4>> entries);

// Cells a..b-1 (b cut to the list) holding a positive value (as i16) with no
// equal neighbour left or right in their row: the cells the writer turns to 0.
std::vector<std::uint32_t> clamped_height_cells(std::span<const std::uint16_t> heights, std::uint32_t a,
                                                std::uint32_t b);

struct SurfaceSample {
  float height = 0;    // y at the cell centre
  float flatness = 0;  // |n.y| / |n|
  bool underside = false;
};
std::vector<std::vector<SurfaceSample>> sample_chunk_surfaces(const ChunkModel& model);
// The same for the cells of cols first_col..last_col by rows first_row..last_row
// (limited to the grid), row by row; empty when nothing is left.
std::vector<std::vector<SurfaceSample>> sample_cell_surfaces(const ChunkModel& model, int first_col, int first_row,
                                                             int last_col, int last_row);
std::vector<std::int16_t> bake_walk_heights(const ChunkModel& model);
// Writes the changed cells into new_model.heights; answers them ascending.
std::vector<std::uint32_t> rebake_changed_cells(const ChunkModel& old_model, ChunkModel& new_model);

}  // namespace tw::core::edit
