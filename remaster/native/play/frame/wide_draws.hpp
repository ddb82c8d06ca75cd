#pragma once
// The wide view's world on the native thread: the chunks a wider or deeper
// view shows that the game has not loaded, built into the asset set once a
// tick, and each frame's world draw list extended by the chunk groups the
// game culled for its own 4:3 picture and those extra chunks.

#include <array>
#include <cstdint>
#include <optional>

#include "assets/asset_set.hpp"
#include "assets/resolve.hpp"
#include "scene/capture.hpp"

namespace tw::remaster::play {

// Builds every extra chunk of the view into the asset set (nothing at 4:3
// and the game's own distance). A chunk that cannot be built stays absent,
// and a set without a file source builds none.
void load_extra_chunks(const scene::CaptureRecord& capture, assets::AssetSet& set, double aspect, double distance);

// A chunk group's position for the view test: the middle of its corners'
// box, chunk-local; none for a group without corners.
[[nodiscard]] std::optional<std::array<std::int16_t, 3>> group_position(const assets::RenderMesh& mesh,
                                                                        std::uint32_t group);

// The scene with its chunk draws' culled groups that the widened view shows
// added in group order, and a draw (marker 255) for every extra chunk in the
// asset set with at least one group in view; none (unchanged) when the
// display mode is 2, or at 4:3 and the game's own distance.
[[nodiscard]] std::optional<assets::ResolvedScene> widen_world_draws(const scene::CaptureRecord& capture,
                                                                    const assets::ResolvedScene& scene,
                                                                    const assets::AssetSet& set, double aspect,
                                                                    double distance);

}  // namespace tw::remaster::play
