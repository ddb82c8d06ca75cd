#pragma once
// The pack side of an interior's life: the program source of a locked door
// and of a resident, reading such a source, the actor a resident brought from
// another pack can be dressed as, and taking an interior's actors (those
// carrying its tag as their note) out of a pack again.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "tw-core/bytes/bytes.hpp"
#include "tw-core/edit/character/characters.hpp"
#include "tw-core/engine/engine_profile.hpp"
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
// The message a locked door shows, as a resident's line: a line feed in the
// message becomes a line break ({nl}); any other control character is
// refused (TEXT_CHARS).
EditResult<std::string> locked_door_message_script(std::string_view speaker, std::string_view message);
// LIFE_SCRIPT "{name}'s program doesn't parse: {message}" for the first error.
EditResult<script::Statements> parse_life_script(std::string_view source, std::string_view name);

// The first actor from slot 2 that is drawn (no examine spot, look kind 0),
// runs a program and isn't a hidden stand-in; none for a pack without one.
std::optional<std::uint32_t> find_dressable_actor(ByteSpan pack);

// One actor of an interior to add.
struct InsideResident {
  std::string name;  // blank: nameless
  std::string line;
  std::vector<std::uint16_t> walk;  // from its spot
  std::uint16_t chunk = 0;
  std::int16_t x = 0;
  std::int16_t h = 0;
  std::int16_t z = 0;
  std::uint16_t dir = 0;
  std::optional<character::AddedCharacter> character;  // none: the source's own look
  std::uint32_t source = 0;                             // the pack's actor it copies
};
struct InsideSmoke {
  std::uint16_t chunk = 0;
  std::int16_t x = 0;
  std::int16_t h = 0;
  std::int16_t z = 0;
};
// A locked door: its program and the spot of its trigger and director.
struct InsideLock {
  std::string script;
  std::uint16_t chunk = 0;
  std::int16_t x = 0;
  std::int16_t h = 0;
  std::int16_t z = 0;
};
using InsideActor = std::variant<InsideResident, InsideSmoke, InsideLock>;

struct AddedInside {
  Bytes pack;
  std::vector<std::uint32_t> slots;  // one per actor, in the order given
};

// The actors added in one rebuild, each noted `tag`: residents saying their
// line (wearing one entry per distinct character, the pack's own when it has
// it already; a character of the same label but other bytes gets its own),
// smoke, and locks (a
// hidden director and a talk record in every list of its chunk). Every
// program is then checked on the rebuilt pack. NPC_BAD_HEADER,
// LOCK_NO_SOURCE, LIFE_SCRIPT, and the errors of the layer derivation, the
// door order, the rebuild and the program check.
EditResult<AddedInside> add_inside_actors(ByteSpan retail, ByteSpan project, std::uint16_t tag,
                                          const std::vector<InsideActor>& actors,
                                          const std::vector<std::uint32_t>& new_areas,
                                          const engine::EngineProfile& profile);

// The pack without the added actors noted `tag` and their talk records, the
// talk records of later added actors following their numbers down; none
// when no added actor carries the tag. NPC_BAD_HEADER and the errors of the
// layer derivation, the door order and the rebuild.
EditResult<std::optional<Bytes>> remove_inside_actors(ByteSpan retail, ByteSpan project, std::uint16_t tag);

}  // namespace tw::core::edit::life
