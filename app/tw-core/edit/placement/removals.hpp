#pragma once
// Retail actors taken out of the game and chimney smoke hidden. A taken-out
// actor keeps its record, program and text; the rebuild appends one removal
// record and points the actor at it: a character by its placement (the game
// reads an absent branch), an examine spot or smoke by its program (the game
// reads an END 4 bytes in). Hidden smoke also turns look kind 5 into 4.

#include <array>
#include <cstdint>
#include <set>

#include "tw-core/bytes/bytes.hpp"
#include "tw-core/error/edit_error.hpp"
#include "tw-core/npc/pack_header.hpp"

namespace tw::core::edit::placement {

// u32 0x7FFFA000, 0, 0, 0xFFFF5254, little-endian.
inline constexpr std::array<std::uint8_t, 16> kRemovalRecord = {0x00, 0xA0, 0xFF, 0x7F, 0, 0, 0, 0,
                                                                0,    0,    0,    0,    0x54, 0x52, 0xFF, 0xFF};

// The removed-actors layer. NPC_BAD_HEADER.
EditResult<std::set<std::uint32_t>> diff_removed_actors(ByteSpan retail, ByteSpan project);
// The hidden-smoke layer. NPC_BAD_HEADER.
EditResult<std::set<std::uint32_t>> diff_hidden_smoke(ByteSpan retail, ByteSpan project);
// The slots whose program entry points 4 bytes into a removal record,
// wherever it stands; `project` without its added characters. NPC_BAD_HEADER.
EditResult<std::set<std::uint32_t>> removed_program_slots(ByteSpan retail, ByteSpan project);

// NPC_BAD_HEADER, REMOVE_PARTY, REMOVE_NOT_RETAIL, REMOVE_HIDE_NOT_SMOKE; the
// removed set first, ascending.
EditResult<void> check_removals(ByteSpan retail, const std::set<std::uint32_t>& removed,
                                const std::set<std::uint32_t>& hidden);

// Points every removed actor of `pack` (whose header is `header`) at the
// removal record standing at D offset `at`; a removed chest shows closed
// (look kind 1), removed and hidden smoke look kind 4. REMOVE_RECORD when a
// record lies outside the pack.
EditResult<void> write_removals(Bytes& pack, const npc::NpcPackHeader& header, const std::set<std::uint32_t>& removed,
                                const std::set<std::uint32_t>& hidden, std::uint32_t at);

}  // namespace tw::core::edit::placement
