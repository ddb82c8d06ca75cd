// Any bytes as a chunk file (short inputs as they are, longer ones patched
// into a well-formed chunk at an offset they choose): the section readers and
// the summary stay inside the bytes and answer whole grids.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "tw-core/testing/chunks.hpp"
#include "tw-core/world/chunk_geometry.hpp"
#include "tw-core/world/chunk_summary.hpp"

namespace {

using namespace tw::core;
using namespace tw::core::world;

void check(ByteSpan bytes, std::uint32_t id) {
  if (decode_walk_heights(bytes).size() != kCells) std::abort();
  if (decode_zones(bytes).size() != kCells) std::abort();
  chunk_sections_end(bytes);
  if (auto geo = decode_chunk_geometry(bytes)) {
    for (const ChunkPolygon& p : geo->polygons)
      for (std::uint32_t k = 0; k < p.corners; ++k)
        if (p.indices[k] >= geo->vertices.size()) std::abort();
  }
  if (auto info = summarize_chunk(id, bytes); info && info->groups > 256) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  check(ByteSpan(data, size), 400);
  if (size < 4) return 0;
  check(testing::patched_fuzz_chunk(ByteSpan(data, size)), data[0] % 2 ? 10 : 400);
  return 0;
}
