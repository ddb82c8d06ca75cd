#pragma once
// Placement-ladder rungs rebuilt from the branch requests of a ladder edit:
// each request copies a branch of the actor's current ladder, or makes a new
// one, and may move its spot, hide the actor or give it a walk.

#include <cstdint>
#include <vector>

#include "tw-core/edit/area/area_requests.hpp"
#include "tw-core/edit/text/pack_edits.hpp"
#include "tw-core/error/edit_error.hpp"

namespace tw::core::edit::text {

// The word of a hidden branch, and the first word of an arrival branch.
inline constexpr std::uint16_t kRungHidden = 0x7FFF;
inline constexpr std::uint16_t kRungArrives = 10000;

// Whether a rung's words place the actor: a spot of four words that is not
// hidden and not an arrival.
bool rung_places(const std::vector<std::uint16_t>& words);

// One request against the current rungs; `look_kind` of the actor (a chest
// keeps its opened shape). LADDER_FROM, LADDER_BODY, LADDER_CHEST,
// WALK_STANDS, ACTOR_OUTSIDE, PLACE_DIR, in that order.
EditResult<LadderRung> rung_from_edit(const RungEdit& edit, const std::vector<LadderRung>& base,
                                      std::uint8_t look_kind);
// Every request in order; the first failure ends the list.
EditResult<std::vector<LadderRung>> rungs_from_edits(const std::vector<RungEdit>& edits,
                                                     const std::vector<LadderRung>& base, std::uint8_t look_kind);

}  // namespace tw::core::edit::text
