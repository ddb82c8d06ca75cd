#pragma once
// The pack side of an interior's life: the program source of a locked door
// and of a resident, reading such a source, the actor a resident brought from
// another pack can be dressed as, and taking an interior's actors (those
// carrying its tag as their note) out of a pack again.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tw-core/bytes/bytes.hpp"
#include "tw-core/error/edit_error.hpp"
#include "tw-core/script/tree.hpp"

namespace tw::core::edit::life {

// Key kind 1: a key item opens the door (and sets the flag); any other: only
// the flag does.
inline constexpr std::uint16_t kKeyItem = 1;

struct WalkTarget {
  std::int16_t x = 0;
  std::int16_t h = 0;
  std::int16_t z = 0;
  std::int16_t dir = 0;
};

std::string locked_door_script_source(std::uint16_t flag, std::uint16_t key_kind, std::uint16_t item,
                                      const WalkTarget& to);
// Turns to the Knight and says the line, under the name when it isn't blank.
std::string resident_script_source(std::string_view name, std::string_view line);
// LIFE_SCRIPT "{name}'s program doesn't parse: {message}" for the first error.
EditResult<script::Statements> parse_life_script(std::string_view source, std::string_view name);

// The first actor from slot 2 that is drawn (no examine spot, look kind 0),
// runs a program and isn't a hidden stand-in; none for a pack without one.
std::optional<std::uint32_t> find_dressable_actor(ByteSpan pack);

// The pack without the added actors noted `tag` and their talk records, the
// talk records of later added actors following their numbers down; none
// when no added actor carries the tag. NPC_BAD_HEADER and the errors of the
// layer derivation, the door order and the rebuild.
EditResult<std::optional<Bytes>> remove_inside_actors(ByteSpan retail, ByteSpan project, std::uint16_t tag);

}  // namespace tw::core::edit::life
