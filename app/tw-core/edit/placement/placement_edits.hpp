#pragma once
// Where retail actors stand: new spots written in place into the place
// branches of retail ladders, the list of such moves, whole ladders the
// project replaced (the 0x5054 blocks the rebuild appends) read back, and the
// checks a replaced ladder passes.

#include <cstdint>
#include <map>
#include <vector>

#include "tw-core/bytes/bytes.hpp"
#include "tw-core/edit/area/area_requests.hpp"
#include "tw-core/edit/area/edit_replies.hpp"
#include "tw-core/edit/placement/ladders.hpp"
#include "tw-core/error/edit_error.hpp"
#include "tw-core/json/fields.hpp"

namespace tw::core::edit::placement {

// A place branch of a retail ladder the project moved: the actor, the
// branch's D offset, where it stands now and where retail has it.
using PlacementMove = MovedActor;

// The project pack with each write's place branch moved (or put back to
// retail when it has no place), its added characters kept. NPC_BAD_HEADER,
// PLACE_LAYOUT_CHANGED, PLACE_NOT_A_BRANCH, PLACE_RESERVED_X, PLACE_DIR and
// the character layer's errors.
EditResult<Bytes> stage_placement_edit(ByteSpan retail, ByteSpan project, const std::vector<PlaceWrite>& writes);

// Every moved place branch of a retail ladder, by slot and then branch.
// NPC_BAD_HEADER, PLACE_LAYOUT_CHANGED and the character layer's errors: a
// pack that can't be read is not reported as unmoved.
EditResult<std::vector<PlacementMove>> list_placement_moves(ByteSpan retail, ByteSpan project);

// The rungs of the ladder at `at` as the game reads them; the last one ends
// where the game stops reading.
std::vector<LadderRung> read_ladder_rungs(ByteSpan dsec, std::uint32_t at, std::uint8_t look_kind);

// NPC_BAD_HEADER, ACTOR_UNKNOWN, LADDER_PARTY, LADDER_OBJECT, LADDER_RUNGS and
// the rung checks.
EditResult<void> check_ladder_edit(ByteSpan retail, std::uint32_t slot, const std::vector<LadderRung>& rungs);

// The ladders the project replaced, by slot, read from a pack without its
// added characters. NPC_BAD_HEADER.
EditResult<std::map<std::uint32_t, std::vector<LadderRung>>> diff_ladder_edits(ByteSpan retail, ByteSpan project);

}  // namespace tw::core::edit::placement
