#pragma once
// Cutting a chunk's baked mesh into the pieces the construction kit moves.

#include <vector>

#include "tw-core/edit/area/pieces_types.hpp"

namespace tw::core::edit {

PieceSplit split_chunk_pieces(const ChunkModel& model, const std::vector<Cut>& cuts);
PieceSplit split_chunk_pieces_default(const ChunkModel& model);

}  // namespace tw::core::edit
