/*
 * Applies height and zone writes to a parsed chunk model and encodes it back into a chunk file.
 * apply_chunk_cells runs its steps in a fixed order on a local model, and the first step that
 * fails hands its error to the caller, so no half-painted chunk gets out.
 */
#include "tw-core/edit/area/chunk_cells.hpp"

#include <limits>

#include "tw-core/edit/area/chunk_ops.hpp"
#include "tw-core/world/chunk_geometry.hpp"

namespace tw::core::edit {

namespace {

// Both bounds are inclusive. The cell is tested before the value, so a write wrong in both reports
// CHUNK_CELL.
EditResult<void> check_layer_writes(std::span<const CellWrite> writes, const char* layer, std::int32_t least,
                                    std::int32_t most) {
  for (const CellWrite& w : writes) {
    if (w.cell >= world::kCells) {
      return edit_error("CHUNK_CELL", "Cell {} is outside the 128 \u00d7 128 grid.", w.cell);
    }
    if (w.value < least || w.value > most) {
      return edit_error("CHUNK_CELL_VALUE", "{} {} is outside {}\u2013{}.", layer, w.value, least, most);
    }
  }
  return {};
}

}  // namespace

EditResult<void> check_cell_writes(std::span<const CellWrite> heights, std::span<const CellWrite> zones) {
  if (auto h = check_layer_writes(heights, "Height", std::numeric_limits<std::int16_t>::min(),
                                  std::numeric_limits<std::int16_t>::max());
      !h) {
    return h;
  }
  return check_layer_writes(zones, "Zone", 0, 255);
}

void write_layer_cells(ChunkModel& model, std::span<const CellWrite> heights, std::span<const CellWrite> zones) {
  for (const CellWrite& w : heights) {
    // Going through int16 keeps a negative height's bits in the unsigned cell: -100 is stored as
    // 0xFF9C.
    model.heights.at(w.cell) = static_cast<std::uint16_t>(static_cast<std::int16_t>(w.value));
  }
  for (const CellWrite& w : zones) model.zones.at(w.cell) = static_cast<std::uint8_t>(w.value);
}

EditResult<PaintedChunk> apply_chunk_cells(ByteSpan retail, ByteSpan project, std::span<const CellWrite> heights,
                                           std::span<const CellWrite> zones) {
  auto model = parse_chunk(project);
  if (!model) return std::unexpected(std::move(model.error()));
  if (auto raw = replace_chunk_bytes(*model, retail); !raw) return std::unexpected(std::move(raw.error()));
  if (auto checked = check_cell_writes(heights, zones); !checked) return std::unexpected(std::move(checked.error()));
  write_layer_cells(*model, heights, zones);
  PaintedChunk out;
  // The whole layer is scanned, not just the painted cells: painting -100 over one of two
  // neighbouring 12s leaves the other alone, and it is reported though no write named it.
  out.clamped = clamped_height_cells(model->heights, 0, world::kCells);
  auto bytes = encode_chunk(*model);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  auto sizes = measure_chunk(*model);
  if (!sizes) return std::unexpected(std::move(sizes.error()));
  out.bytes = std::move(*bytes);
  out.sizes = *sizes;
  return out;
}

}  // namespace tw::core::edit
