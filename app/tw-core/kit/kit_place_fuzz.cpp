// Any bytes as a prefab file, placed into a chunk with props and painted
// tiles at three spots with one texture cache: a refused placement leaves
// the chunk and the cache exactly as they were; a placement that succeeds
// adds the prefab's vertices and polygons, and every polygon of the chunk
// names vertices it holds. No placement reads past the end of a list,
// whatever indices, tiles, pixels or palettes the record holds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "tw-core/kit/place.hpp"
#include "tw-core/kit/prefab.hpp"
#include "tw-core/testing/kit_chunks.hpp"

namespace {

namespace kit = tw::core::kit;
namespace edit = tw::core::edit;

void check_indices(const edit::ChunkModel& m) {
  for (const auto& g : m.groups)
    for (const auto& p : g.polygons)
      for (std::size_t k = 0; k < p.corners && k < 4; ++k)
        if (p.indices[k] >= m.vertices.size()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const edit::ChunkModel base = tw::core::testing::kit_source_chunk(10, 3);
  const auto prefab = kit::parse_prefab_json(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!prefab) return 0;
  edit::ChunkModel model = edit::clone_chunk_model(base);
  kit::TextureCache cache;
  const kit::PlacementSpot spots[] = {
      {std::nullopt, 0, 40, 40, 0}, {std::int16_t{-20}, 30, 100, 5, 3}, {std::int16_t{0}, -7, 120, 121, 1}};
  for (const kit::PlacementSpot& spot : spots) {
    const edit::ChunkModel before = edit::clone_chunk_model(model);
    const auto cache_before = cache.positions;
    const auto r = kit::place_prefab_in_chunk(model, *prefab, spot, cache);
    if (!r) {
      if (r.error().code.empty() || r.error().message.empty()) std::abort();
      if (!(model == before) || cache.positions != cache_before) std::abort();
      continue;
    }
    if (model.vertices.size() != before.vertices.size() + prefab->pool.size()) std::abort();
    std::size_t added = 0;
    for (std::size_t g = before.groups.size(); g < model.groups.size(); ++g) added += model.groups[g].polygons.size();
    if (added != prefab->prims.size() || r->polygons != prefab->prims.size()) std::abort();
    if (model.heights.size() != before.heights.size()) std::abort();
    check_indices(model);
  }
  return 0;
}
