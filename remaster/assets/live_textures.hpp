#pragma once
// Live textures: atlas tiles that read VRAM areas the game rewrites at run
// time are baked again from the current VRAM whenever their atlas is drawn,
// each changed rectangle handed to the renderer as an `AtlasUpdate`.

#include <cstdint>
#include <span>
#include <vector>

#include "assets/asset_set.hpp"
#include "assets/resolve.hpp"

namespace tw::remaster::assets {

// Re-bakes the live tiles of every atlas the draws use, in ascending key
// order, working an atlas's live tiles out again when the dynamic areas
// grew since; the source is made only when a live tile needs it. A tile
// that does not lie inside its atlas is a fault: it stops a debug build and
// is left out otherwise.
std::vector<AtlasUpdate> refresh_live_textures(AssetSet& set, std::span<const SceneDraw> scene_draws,
                                               std::span<const CharacterDraw> character_draws,
                                               CaptureTextureSource& source);

// Whether the tile's texels (at least one column and row) or, for 4- and
// 8-bit pages, its CLUT strip overlap one of the areas.
bool texture_window_touches(std::span<const VramRect> areas, const core::model::AtlasTile& tile);

// The tile's texels sampled again, RGBA, rows from the top; u and v wrap
// within the texture page.
std::vector<std::uint8_t> rebake_tile(const core::model::AtlasTile& tile, const VramImage& source);

}  // namespace tw::remaster::assets
