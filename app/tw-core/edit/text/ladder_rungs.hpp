#pragma once
// Placement-ladder rungs rebuilt from the branch requests of a ladder edit:
// each request copies a branch of the actor's current ladder, or makes a new
// one, and may move its spot, hide the actor or give it a walk.

#include <cstdint>
#include <vector>

#include "tw-core/edit/area/area_requests.hpp"
#include "tw-core/edit/text/pack_edits.hpp"
#include "tw-core/error/edit_error.hpp"
#include "tw-core/npc/pack_header.hpp"

namespace tw::core::edit::text {

// Whether a rung's words place the actor: a spot of four words that is not
// hidden and not an arrival.
bool rung_places(const std::vector<std::uint16_t>& words);

// One request against the current rungs of `actor` (a chest keeps its opened
// shape). LADDER_FROM, LADDER_BODY, LADDER_CHEST,
// WALK_STANDS, ACTOR_OUTSIDE, PLACE_DIR, in that order.
EditResult<LadderRung> rung_from_edit(const RungEdit& edit, const std::vector<LadderRung>& base,
                                      const npc::ActorRecord& actor);
// Every request in order; the first failure ends the list.
EditResult<std::vector<LadderRung>> rungs_from_edits(const std::vector<RungEdit>& edits,
                                                     const std::vector<LadderRung>& base, const npc::ActorRecord& actor);

}  // namespace tw::core::edit::text
