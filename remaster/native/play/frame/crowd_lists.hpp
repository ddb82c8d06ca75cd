#pragma once
// The crowd in a frame's draw lists: its character draws go through the
// lists' own character pass, after the game's characters, as drawn at the
// current tick (a frame between ticks shows the crowd where it stands now).

#include <span>

#include "assets/asset_set.hpp"
#include "assets/resolve.hpp"
#include "native/draw/lists/scene_lists.hpp"
#include "scene/capture.hpp"

namespace tw::remaster::play {

// Appends the objects (with their counts, labels and, for the lit view,
// shadow casters and lamps) of `crowd`'s character draws to `lists`,
// built with `options` but no interpolation.
void add_crowd_to_lists(draw::SceneDrawLists& lists, const scene::CaptureRecord& capture,
                        const assets::ResolvedScene& crowd, const assets::AssetSet& set,
                        draw::SceneListOptions options);

}  // namespace tw::remaster::play
