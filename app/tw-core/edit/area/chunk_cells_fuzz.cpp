// Cell paints read from the input (8 bytes each: cell, value; the high bit
// of the cell word sends the paint to the zone layer, the cell keeps the
// rest) over the shared base chunk: apply_chunk_cells answers a chunk or a
// CHUNK_* error with a sentence. A chunk it answers parses, holds every
// height and zone painted last for its cell, 0 for each cell it reports as
// clamped, and the sizes it measured.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <vector>

#include "tw-core/edit/area/chunk_cells.hpp"
#include "tw-core/testing/chunks.hpp"
#include "tw-core/world/chunk_geometry.hpp"

namespace {

using namespace tw::core;

const Bytes& base() {
  static const Bytes b = testing::fuzz_base_chunk();
  return b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<edit::CellWrite> heights;
  std::vector<edit::CellWrite> zones;
  for (std::size_t at = 0; at + 8 <= size; at += 8) {
    const std::uint32_t word = load_u32le(data + at);
    const edit::CellWrite w{word & 0x7FFFFFFFu, static_cast<std::int32_t>(load_u32le(data + at + 4))};
    ((word & 0x80000000u) != 0 ? zones : heights).push_back(w);
  }
  auto painted = edit::apply_chunk_cells(base(), base(), heights, zones);
  if (!painted) {
    if (painted.error().code.rfind("CHUNK_", 0) != 0 || painted.error().message.empty()) std::abort();
    return 0;
  }
  if (painted->bytes.size() != world::kChunkBytes) std::abort();
  auto model = edit::parse_chunk(painted->bytes);
  if (!model) std::abort();
  auto sizes = edit::measure_chunk(*model);
  if (!sizes || !(*sizes == painted->sizes)) std::abort();
  std::map<std::uint32_t, std::uint16_t> last_height;
  for (const edit::CellWrite& w : heights) last_height[w.cell] = static_cast<std::uint16_t>(w.value);
  std::map<std::uint32_t, std::uint8_t> last_zone;
  for (const edit::CellWrite& w : zones) last_zone[w.cell] = static_cast<std::uint8_t>(w.value);
  std::vector<bool> clamped(world::kCells, false);
  for (std::uint32_t cell : painted->clamped) {
    if (cell >= world::kCells || model->heights[cell] != 0) std::abort();
    clamped[cell] = true;
  }
  for (const auto& [cell, h] : last_height) {
    if (!clamped[cell] && model->heights[cell] != h) std::abort();
  }
  for (const auto& [cell, z] : last_zone) {
    if (model->zones[cell] != z) std::abort();
  }
  return 0;
}
