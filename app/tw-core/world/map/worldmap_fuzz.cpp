// Any bytes as a chunk file (short inputs as they are, longer ones patched
// into a well-formed chunk at an offset they choose): its world index row
// stays inside the bytes, its overworld record indexes its own vertices and
// writes at the reply's length, and drawn from above in both styles, whole and
// fitted, with its own texture page, every picture is its size.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "tw-core/raster/raster.hpp"
#include "tw-core/testing/chunks.hpp"
#include "tw-core/world/map/overworld.hpp"
#include "tw-core/world/map/world_index.hpp"
#include "tw-core/world/map/worldmap.hpp"

namespace {

using namespace tw::core;
using namespace tw::core::world;

constexpr std::uint32_t kSize = 48;

void check_row(ByteSpan bytes) {
  const ChunkIndexEntry row = chunk_index_row(330, bytes, 3);
  if (row.id != 330 || row.texset != 3 || row.atlasPages > 2) std::abort();
  if (!std::is_sorted(row.attrs.begin(), row.attrs.end()) || row.attrs.empty()) std::abort();
  if (row.heights.distinct == 0 || row.heights.min > row.heights.max) std::abort();
  if (row.tim && std::uint64_t{row.tim->bytes} + kPageOffset > bytes.size()) std::abort();
  if (row.polygons == 0 && row.textured) std::abort();
}

void check_overworld(ByteSpan bytes) {
  const auto chunk = build_overworld_scene(5, bytes);
  if (!chunk) return;
  const std::size_t n = chunk->vertices.size();
  for (const auto& q : chunk->quads)
    for (std::uint16_t i : q)
      if (i >= n) std::abort();
  for (const auto& t : chunk->tris)
    for (std::uint16_t i : t)
      if (i >= n) std::abort();
  for (const auto& edge : chunk->edges)
    if (edge.size() != kEdgeSamples) std::abort();
  const std::uint64_t indices = 4 * chunk->quads.size() + 3 * chunk->tris.size();
  const Bytes blob = write_overworld_blob(std::span(&*chunk, 1));
  if (blob.size() != kOverworldHeaderBytes + 1080 + 8 * n + 4 * ((indices + 1) / 2)) std::abort();
}

void check(ByteSpan bytes) {
  check_row(bytes);
  check_overworld(bytes);
  vram::Vram image;
  vram::load_tim_into_vram(image, chunk_texture_page(bytes));
  auto geometry = decode_chunk_geometry(bytes);
  if (!geometry) return;
  for (const auto& view : {whole_chunk_view(kSize), raster::fit_topdown_view(*geometry, kSize)}) {
    for (TopDownStyle style : {TopDownStyle::Textured, TopDownStyle::Groups}) {
      const WorldPicture p = chunk_topdown_picture(*geometry, view, kSize, style, &image);
      if (p.width != kSize || p.height != kSize || p.rgba.size() != kSize * kSize * 4) std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  check(ByteSpan(data, size));
  if (size < 4) return 0;
  check(testing::patched_fuzz_chunk(ByteSpan(data, size)));
  return 0;
}
