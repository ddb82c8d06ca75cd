/*
 * Lists each pack whose header parses and passes over the rest, so an entry's position can differ
 * from its input's; callers must match entries by pack number, not by index.
 */
#include "tw-core/edit/scene/scene_catalogue.hpp"

#include <utility>

#include "tw-core/npc/pack_header.hpp"

namespace tw::core::edit::scene {

std::vector<PackScenes> list_catalogue(const std::vector<CatalogueInput>& inputs) {
  std::vector<PackScenes> out;
  for (const CatalogueInput& in : inputs) {
    const auto header = npc::parse_npc_pack_header(in.bytes);
    if (!header) continue;
    PackScenes pack{in.pack, list_pack_scenes(*header, in.bytes)};
    for (PackScene& scene : pack.scenes) scene.added = scene.slot >= in.retail_actors;
    out.push_back(std::move(pack));
  }
  return out;
}

}  // namespace tw::core::edit::scene
