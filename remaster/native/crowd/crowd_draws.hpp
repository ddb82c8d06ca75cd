#pragma once
// The crowd as character draws: each crowd record the game does not draw
// itself becomes one draw of its native model, a part per instance, posed
// and placed as the crowd placed it, with the model's atlas for its area.
// The character pass of the draw lists then projects and colours them like
// the game's own characters.

#include <cstdint>
#include <span>
#include <vector>

#include "assets/asset_set.hpp"
#include "assets/resolve.hpp"
#include "native/crowd/crowd.hpp"
#include "scene/capture.hpp"

namespace tw::remaster::crowd {

// True when one of the capture's model groups belongs to the actor table's
// record `actor`: the game draws that actor itself this tick (the crowd's
// screen limits take in the game's own view as well).
[[nodiscard]] bool game_draws_actor(const scene::CaptureRecord& capture, std::uint32_t actor);

// The records as character draws, in record order, the atlases baked from
// `vram` (1024 x 512 words) the first time. A record whose model the asset
// set no longer holds, or that the game draws itself, is left out. Keeps the
// models and atlases it names in use for this tick.
[[nodiscard]] std::vector<assets::CharacterDraw> crowd_character_draws(std::span<const CrowdRecord> records,
                                                                       const scene::CaptureRecord& capture,
                                                                       assets::AssetSet& set,
                                                                       std::span<const std::uint16_t> vram);

}  // namespace tw::remaster::crowd
