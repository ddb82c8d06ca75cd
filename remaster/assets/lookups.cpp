/*
 * Answers lookups by reference or key with a borrowed pointer, or null when there is nothing to
 * give. Chunks, models and sky cells go through one helper that treats a missing key and an empty
 * entry alike. The per-frame lists gather one value from each draw of both kinds, then sort and
 * remove repeats, so their order does not depend on draw order.
 */
#include "assets/lookups.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace tw::remaster::assets {

namespace {

// Keys 7, 3, 7 come out as 3, 7. The sort must come first, since unique drops only neighbouring
// repeats. References compare by variant alternative first, which groups them by kind.
template <typename T, typename Of>
std::vector<T> ordered_set(std::span<const SceneDraw> scene_draws, std::span<const CharacterDraw> character_draws,
                           Of of) {
  std::vector<T> values;
  values.reserve(scene_draws.size() + character_draws.size());
  for (const SceneDraw& d : scene_draws) values.push_back(of(d));
  for (const CharacterDraw& d : character_draws) values.push_back(of(d));
  std::ranges::stable_sort(values);
  const auto [first, last] = std::ranges::unique(values);
  values.erase(first, last);
  return values;
}

template <typename Map, typename Key>
auto present(const Map& map, const Key& key) -> decltype(&*map.begin()->second) {
  const auto it = map.find(key);
  return it == map.end() || !it->second ? nullptr : &*it->second;
}

}  // namespace

const RenderMesh* asset_entry_by_id(const AssetSet& set, const AssetRef& ref) {
  if (const auto* c = std::get_if<ChunkRef>(&ref)) {
    const ChunkEntry* e = present(set.chunks, c->chunk);
    return e ? &e->mesh : nullptr;
  }
  if (const auto* m = std::get_if<ModelRef>(&ref)) {
    const ModelRecord* r = present(set.models, m->key);
    return r ? &r->render_mesh : nullptr;
  }
  // Takes the last kind for granted: std::get throws if the reference holds another one, so a new
  // kind needs its own branch above.
  const SkyCellEntry* s = present(set.sky_cells, std::get<SkyCellRef>(ref).key);
  return s ? &s->mesh : nullptr;
}

const ChunkEntry* chunk_entry(const AssetSet& set, std::uint16_t chunk) { return present(set.chunks, chunk); }

const Atlas* asset_entry_by_key(const AssetSet& set, std::uint64_t atlas_key) {
  // Atlases are stored directly, with no empty state, so finding the key is enough.
  const auto it = set.atlases.find(atlas_key);
  return it == set.atlases.end() ? nullptr : &it->second;
}

std::string asset_ref_label(const AssetSet& set, const AssetRef& ref) {
  if (const auto* c = std::get_if<ChunkRef>(&ref)) return fmt::format("chunk/{}", c->chunk);
  if (const auto* m = std::get_if<ModelRef>(&ref)) {
    // A model without a usable record falls back to its key, padded to 16 hex digits: 0x1f ends in
    // 001f after twelve more zeros.
    if (const ModelRecord* r = present(set.models, m->key)) return model_origin_label(r->origin);
    return fmt::format("model {:016x}", m->key);
  }
  return fmt::format("sky cell {:016x}", std::get<SkyCellRef>(ref).key);
}

std::vector<AssetRef> draw_refs_of_frame(std::span<const SceneDraw> scene_draws,
                                         std::span<const CharacterDraw> character_draws) {
  return ordered_set<AssetRef>(scene_draws, character_draws, [](const auto& d) { return d.asset; });
}

std::vector<std::uint64_t> atlas_keys_of_frame(std::span<const SceneDraw> scene_draws,
                                               std::span<const CharacterDraw> character_draws) {
  return ordered_set<std::uint64_t>(scene_draws, character_draws, [](const auto& d) { return d.atlas; });
}

}  // namespace tw::remaster::assets
