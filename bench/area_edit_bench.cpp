// Area edits against the time they have. Layers: a 64-cell height stroke
// over a furnished chunk (its cell list read from the page's JSON, the cells
// written into the project's chunk over the retail one, the chunk encoded
// and measured) as a share F of one 1/60 s frame (goal: F <= 0.25).
#include <cstdio>
#include <string>
#include <vector>

#include "run_timing.hpp"
#include "tw-core/edit/area/area_requests.hpp"
#include "tw-core/edit/area/chunk_cells.hpp"
#include "tw-core/edit/area/chunk_model.hpp"
#include "tw-core/json/record.hpp"
#include "tw-core/testing/chunk_meshes.hpp"
#include "tw-core/testing/chunks.hpp"

namespace {

using namespace tw::core;

// ---- Layers: one stroke of the height brush.

// The stroke as the page sends it: 64 cells of a diagonal band, four rows
// deep, each pair of neighbours in a row at one height.
std::string layer_stroke_json() {
  std::string text = "[";
  for (std::uint32_t i = 0; i < 64; ++i) {
    const std::uint32_t row = 20 + i / 4 + i % 4;
    const std::uint32_t col = 30 + i / 4;
    if (i != 0) text += ",";
    text += "{\"cell\":" + std::to_string(row * 128 + col) + ",\"value\":" + std::to_string(-140 - static_cast<std::int32_t>(i / 8)) + "}";
  }
  return text + "]";
}

double layers_frame_share() {
  edit::ChunkModel room = testing::furnished_room_chunk();
  room.raw = testing::walk_layer_chunk(testing::height_layer(-100, 10, 10, 60, 60, -300));
  room.heights = std::vector<std::uint16_t>(testing::height_layer(-100, 10, 10, 60, 60, -300));
  const Bytes project = edit::encode_chunk(room).value();
  const Bytes& retail = room.raw;
  const std::string stroke = layer_stroke_json();
  const auto once = json::from_text<std::vector<edit::CellWrite>>(stroke);
  if (!once || once->size() != 64) {
    std::fprintf(stderr, "the stroke doesn't read: %s\n", once ? "not 64 cells" : once.error().message.c_str());
    return -1;
  }
  if (auto applied = edit::apply_chunk_cells(retail, project, *once, {}); !applied) {
    std::fprintf(stderr, "the stroke doesn't apply: %s\n", applied.error().message.c_str());
    return -1;
  }
  volatile std::uint32_t sink = 0;
  const double seconds = tw::bench::seconds_per_run([&] {
    auto heights = json::from_text<std::vector<edit::CellWrite>>(stroke);
    auto painted = edit::apply_chunk_cells(retail, project, *heights, {});
    sink = sink + painted->sizes.layerA + static_cast<std::uint32_t>(painted->clamped.size());
  });
  return seconds * 60.0;
}

// ---- Doors: a door link up to its staging against reading the files it
// reads through the same source ("door link ratio R", goal: R <= 4).

}  // namespace

int main() {
  const double layers = layers_frame_share();
  if (layers < 0) {
    return 1;
  }
  std::printf("layers %.3f of a frame (goal <= 0.25)\n", layers);
  return 0;
}
