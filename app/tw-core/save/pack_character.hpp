#pragma once
// A character taken out of an NPC pack: what one actor looks like (its model,
// and its pose block with its pose set's animations when it has one), ready
// to be brought into another pack.

#include <cstdint>
#include <string>

#include "tw-core/bytes/bytes.hpp"
#include "tw-core/edit/character/characters.hpp"
#include "tw-core/error/edit_error.hpp"

namespace tw::core::save {

// The actor's character with the given label; its flags are the low half of
// the record's look word. NPC_BAD_HEADER, ACTOR_UNKNOWN, CHARACTER_NO_MODEL,
// the model's TMD error, CHARACTER_NO_POSES, POSES_BAD, CHARACTER_NO_ANIMS.
EditResult<edit::character::AddedCharacter> extract_pack_character(ByteSpan pack, std::uint32_t slot,
                                                                   std::string label);

}  // namespace tw::core::save
