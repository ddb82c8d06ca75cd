#pragma once
// Painting single cells of a chunk's two cell layers: walk heights and zones.
// The project's copy of the chunk is written over the retail chunk's bytes,
// re-encoded and measured; the walk-height cells the row writer stores as 0
// (a lone positive value) are reported.

#include <cstdint>
#include <span>
#include <vector>

#include "tw-core/bytes/bytes.hpp"
#include "tw-core/edit/area/area_requests.hpp"
#include "tw-core/edit/area/chunk_model.hpp"
#include "tw-core/error/edit_error.hpp"

namespace tw::core::edit {

// Every height write, then every zone write, in list order: CHUNK_CELL for a
// cell past 16383, CHUNK_CELL_VALUE for a height outside -32768..32767 or a
// zone outside 0..255. The first failing write decides.
EditResult<void> check_cell_writes(std::span<const CellWrite> heights, std::span<const CellWrite> zones);

// Writes checked cells into the model's layers in list order (a cell named
// twice takes the later value).
void write_layer_cells(ChunkModel& model, std::span<const CellWrite> heights, std::span<const CellWrite> zones);

struct PaintedChunk {
  Bytes bytes;                          // the whole new chunk file
  std::vector<std::uint32_t> clamped;   // height cells written as 0, ascending
  ChunkSizes sizes;
};

// Parses the project's chunk, takes the retail bytes as the file it is
// written over (CHUNK_SIZE unless 256000 long), checks and writes the cells,
// encodes and measures. Parse, check and budget errors pass through; the
// inputs are never changed.
EditResult<PaintedChunk> apply_chunk_cells(ByteSpan retail, ByteSpan project, std::span<const CellWrite> heights,
                                           std::span<const CellWrite> zones);

}  // namespace tw::core::edit
