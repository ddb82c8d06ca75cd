#pragma once
// Added actors read back from a project pack, and the checks the rebuild runs
// on the added-actors layer before it writes any record.

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <vector>

#include "tw-core/bytes/bytes.hpp"
#include "tw-core/edit/placement/ladders.hpp"
#include "tw-core/error/edit_error.hpp"
#include "tw-core/json/fields.hpp"
#include "tw-core/npc/pack_header.hpp"
#include "tw-core/script/tree.hpp"

namespace tw::core::edit::placement {

inline constexpr std::uint32_t kMaxCharacters = 80;

// The look word a copy takes from an added character (bytes 6, 7, 12, 13 of
// its record, low to high).
std::uint32_t record_look_word(const npc::ActorRecord& record);

// An added actor's own program read from the project's D section at an
// entry; none when it does not decode.
using AddedProgramReader = std::function<std::optional<script::Statements>(ByteSpan dsec, std::uint32_t entry)>;

// The added actor at `slot` of a project pack (a slot at or past the retail
// actor count): its placement blob, its record's look, chunk and program (its
// own when its entry is not its source's). `character_looks` holds the look
// word of each added character of the pack. ACTOR_CHANGED when the record is
// not one the rebuild wrote.
EditResult<AddedActor> read_added_actor(const npc::NpcPackHeader& project, ByteSpan project_bytes, std::uint32_t slot,
                                        std::span<const std::uint32_t> character_looks,
                                        const AddedProgramReader& read_program);

// Every added actor of a project pack, in slot order. Without a reader, own
// programs are read as decoded, walk data past the retail D span as new paths.
// NPC_BAD_HEADER, ACTOR_CHANGED.
EditResult<std::vector<AddedActor>> list_added_actors(ByteSpan retail, ByteSpan project,
                                                      std::span<const std::uint32_t> character_looks = {},
                                                      const AddedProgramReader& read_program = {});

// Whether a read-back list of added actors differs from the one written: the
// count, or a pair differing in source, chunk, spot and facing, spot kind,
// having a program of its own, rungs, walk, hidden otherwise, the character,
// or hidden (expected hidden also for a copy of a retail record that has no
// model, no pose set and no look, which reads back hidden, unless it wears a
// character).
bool added_actors_mismatch(const std::vector<AddedActor>& read, const std::vector<AddedActor>& expected,
                           const npc::NpcPackHeader& retail);

// The checks of the added-actors layer against the retail pack, the first
// failure answered; `room` is how many added records fit where trigger
// table 2 was. NPC_BAD_HEADER, ACTOR_UNKNOWN, SPOT_LOOKS, SPOT_NO_PROGRAM,
// ACTOR_PARTY, ACTOR_OBJECT, ACTOR_OUTSIDE, LADDER_OBJECT, LADDER_CHEST,
// LADDER_RUNGS, the rung checks, WALK_STANDS, WALK_WORDS, PLACE_DIR,
// ACTOR_ROOM, ACTOR_SLOTS.
EditResult<void> check_added_actors(ByteSpan retail, const std::vector<AddedActor>& actors, std::uint32_t room);

// Retail records that are not examine spots plus added actors that are not.
std::uint32_t character_count(const npc::NpcPackHeader& retail, const std::vector<AddedActor>& actors);

// How many characters a pack holds and how many more it takes.
struct CharacterBudget {
  std::uint64_t characters = 0;  // retail records that aren't spots (taken-out ones included) and added non-spots
  std::uint64_t limit = kMaxCharacters;
  std::uint64_t taken_out = 0;  // removed retail slots that aren't spots
  std::uint64_t added = 0;      // added actors that aren't spots
  std::uint64_t spots = 0;      // added examine spots
  std::uint64_t records_left = 0;
  std::uint64_t characters_left = 0;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    using B = CharacterBudget;
    return record<B>("CharacterBudget", field("characters", &B::characters), field("limit", &B::limit),
                     field("takenOut", &B::taken_out), field("added", &B::added), field("spots", &B::spots),
                     field("recordsLeft", &B::records_left), field("charactersLeft", &B::characters_left));
  }
  friend bool operator==(const CharacterBudget&, const CharacterBudget&) = default;
};

// The budget of a pack from its added-actor and removed-actor layers and the
// room for added records where its trigger table 2 was. NPC_BAD_HEADER.
EditResult<CharacterBudget> pack_character_budget(ByteSpan retail, const std::vector<AddedActor>& added,
                                                  const std::set<std::uint32_t>& removed, std::uint32_t room);

}  // namespace tw::core::edit::placement
