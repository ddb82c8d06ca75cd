#pragma once
// The renderer's read-only lookups on the asset set: the meshes and atlases
// a resolved scene draws, by reference and by key, the names of their GPU
// objects, and the references and atlases of one frame in a fixed order.
// Nothing here builds; what is absent or failed answers none. Answers borrow
// from the asset set until the next `resolve_capture`.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "assets/asset_set.hpp"
#include "assets/resolve.hpp"

namespace tw::remaster::assets {

// The reference's render mesh; a chunk is found by its number alone.
const RenderMesh* asset_entry_by_id(const AssetSet& set, const AssetRef& ref);
const ChunkEntry* chunk_entry(const AssetSet& set, std::uint16_t chunk);
// The atlas filed under the key.
const Atlas* asset_entry_by_key(const AssetSet& set, std::uint64_t atlas_key);

// "chunk/401", the model's origin label (or "model 0123456789abcdef" when it
// is absent), or "sky cell 0123456789abcdef".
std::string asset_ref_label(const AssetSet& set, const AssetRef& ref);

// Every draw's reference once, chunks first, then models, then sky cells,
// each by number or key.
std::vector<AssetRef> draw_refs_of_frame(std::span<const SceneDraw> scene_draws,
                                         std::span<const CharacterDraw> character_draws);
// Every draw's atlas key once, ascending.
std::vector<std::uint64_t> atlas_keys_of_frame(std::span<const SceneDraw> scene_draws,
                                               std::span<const CharacterDraw> character_draws);

}  // namespace tw::remaster::assets
