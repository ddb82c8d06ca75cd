#pragma once
// Placement-ladder rungs rebuilt from the branch requests of a ladder edit:
// each request copies a branch of the actor's current ladder, or makes a new
// one, and may move its spot, hide the actor or give it a walk.

#include <cstdint>
#include <optional>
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

// A new branch list for one actor of the pack, the pack rebuilt: a retail
// actor's list is stored as its edited ladder (dropped when it equals the
// ladder the pack holds, or when `rungs` is absent); an added copy takes it
// as its rungs, spot, hidden flag and walk (absent `rungs`: no rungs, not
// hidden otherwise). NPC_BAD_HEADER, ACTOR_UNKNOWN, LADDER_OBJECT,
// LADDER_REMOVED, the request and ladder checks and the rebuild's errors.
EditResult<PackRebuild> stage_ladder_edit(ByteSpan retail, ByteSpan project, std::uint32_t slot,
                                          const std::optional<std::vector<RungEdit>>& rungs);

// The slots whose ladder the project edited: the retail ones in order, then
// the added copies with rungs or hidden otherwise. The errors of reading the
// layers: a pack that can't be read is not reported as unedited.
EditResult<std::vector<std::uint32_t>> ladder_edit_state(ByteSpan retail, ByteSpan project);

}  // namespace tw::core::edit::text
