#pragma once
// The rules every placement ladder the editor writes follows, the walk words
// of a walking actor, and the words the editor writes for ladders: an added
// actor's placement blob and a retail actor's edited ladder.
//
// Ladder words are u16. A rung starts with 0xA000 | cond (cond 12 bits: 0
// always, 1-511 a story flag, 1000-4095 an item, 512-999 never); its body is
// x, h, z, dir then walk words (place), 0x7FFF (absent; a chest's opened
// shape follows) or 10000 and at least four words (arrival only).

#include <cstdint>
#include <optional>
#include <vector>

#include "tw-core/bytes/bytes.hpp"
#include "tw-core/error/edit_error.hpp"
#include "tw-core/npc/added_actor.hpp"

namespace tw::core::edit::placement {

using npc::AddedActor;
using npc::LadderRung;

inline constexpr std::uint16_t kRungWord = 0xA000;    // a rung's condition word, OR its condition
inline constexpr std::uint16_t kAbsentWord = 0x7FFF;  // body of a branch that does not place the actor
inline constexpr std::uint16_t kArrivalWord = 10000;  // body of an arrival-only branch
inline constexpr std::uint16_t kAddedTag = 0x5457;    // ends an added actor's placement blob
inline constexpr std::uint16_t kLadderTag = 0x5054;   // heads an edited ladder
inline constexpr std::size_t kMaxRungs = 16;          // the last, unconditional branch included
inline constexpr std::size_t kMaxWalkWords = 60;
inline constexpr std::uint16_t kMaxWalkSteps = 255;

// 0x0000 (stop), 0x4000 (loop) or 0xBnnn (re-place) ends a walk.
constexpr bool is_walk_end(std::uint16_t w) { return (w & 0xBFFF) == 0 || (w & 0xF000) == 0xB000; }

// `index` counts from 0. LADDER_NO_FALLBACK, LADDER_EARLY_ALWAYS, LADDER_COND,
// LADDER_WORDS.
EditResult<void> check_ladder_rung(std::size_t index, const LadderRung& rung, bool last);
// WALK_WORDS with the sentence of the first fault.
EditResult<void> walk_word_error(const std::vector<std::uint16_t>& walk);

// An added actor's rungs followed by its last rung: [0x7FFF] when hidden
// otherwise, else its spot and walk (a single 0 word for no walk).
std::vector<LadderRung> added_actor_rungs(const AddedActor& actor);
// The copy given `rungs` as its whole ladder. LADDER_RUNGS, the rung checks,
// LADDER_CHEST (a chest source hidden otherwise), LADDER_WORDS, WALK_WORDS.
EditResult<AddedActor> apply_added_actor_ladder(const AddedActor& actor, const std::vector<LadderRung>& rungs,
                                                std::uint8_t source_look_kind);

// The placement blob of an added actor, padded to whole u32s.
Bytes encode_added_placement(const AddedActor& actor);
// The conditional rungs from `at` up to the word 0xA000, and that word's
// position; nothing when a rung's first word starts no rung, the bytes end
// first, a 17th rung or a rung of more than 64 words.
struct AddedRungs {
  std::vector<LadderRung> rungs;
  std::uint64_t last = 0;
};
std::optional<AddedRungs> parse_added_placement(ByteSpan bytes, std::uint64_t at);

// The head 0x5054, slot, word total, 0, then the rungs, padded to whole u32s.
// The actor's placement points 8 bytes in.
Bytes encode_edited_ladder(std::uint32_t slot, const std::vector<LadderRung>& rungs);

}  // namespace tw::core::edit::placement
