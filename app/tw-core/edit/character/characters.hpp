#pragma once
// Characters brought into an NPC pack and retail blocks freed in it. Both
// live only in the project's pack bytes: a brought character is its label,
// a "TWch" header and its model (with a "TWpo" header and its pose block when
// it is animated) after the pack's data; freed blocks are a "TWfr" record
// followed by an empty model and an empty pose block that the freed table
// entries point at. Reading them out gives back the pack exactly as it was
// before; writing them in reads back before it answers.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tw-core/bytes/bytes.hpp"
#include "tw-core/error/edit_error.hpp"
#include "tw-core/npc/freeable_blocks.hpp"
#include "tw-core/npc/p_chain.hpp"

namespace tw::core::edit::character {

using npc::Animation;
using npc::FreedBlocks;

inline constexpr std::uint32_t kBigModelSlot = 46080;
inline constexpr std::uint16_t kBigModelFlag = 0x2000;
inline constexpr std::uint32_t kMaxPackModels = 48;
inline constexpr std::uint32_t kMaxPackPoseSets = 16;
// Zero bytes kept between the pack's data and what is appended after it.
inline constexpr std::uint32_t kDataGap = 64;

struct AddedCharacter {
  std::string label;
  Bytes model;  // a TMD model
  std::vector<Animation> animations;
  std::optional<Bytes> poses;  // none for a still character
  std::uint16_t flags = 0;     // shadow, look kind; bit 13 a big model
  friend bool operator==(const AddedCharacter&, const AddedCharacter&) = default;
};

struct PackCharacters {
  std::vector<AddedCharacter> characters;
  Bytes base;  // the pack without them, freed blocks put back
  FreedBlocks freed;
};

// Reads the characters and freed blocks out of a project pack. NPC_BAD_HEADER,
// CHARACTER_BASE, CHARACTER_LOST, P_CHAIN_BAD.
EditResult<PackCharacters> diff_pack_characters(ByteSpan retail, ByteSpan project);

// The project pack without its characters (the stripper every pack edit
// compares with retail).
EditResult<Bytes> pack_without_added_characters(ByteSpan retail, ByteSpan project);

// The model's build size: the TMD's work bytes, 0xFFFFFFFF when it does not parse.
std::uint32_t character_build_size(const AddedCharacter& character);

// Writes `characters` and `freed` into `base` (a pack without characters) and
// reads the result back. NPC_BAD_HEADER, CHARACTER_BASE, CHARACTER_BUDGET,
// CHARACTER_NO_ANIMS, CHARACTER_ANIMS, FREED_RANGE, CHARACTER_MODELS,
// CHARACTER_POSE_BLOCKS, P_CHAIN_BAD, NPC_CAP, CHARACTER_VERIFY.
EditResult<Bytes> add_characters_to_pack(ByteSpan retail, ByteSpan base, const std::vector<AddedCharacter>& characters,
                                         const FreedBlocks& freed);

// The look word each added character gives the actor records that wear it
// (bytes 6, 7, 12, 13 of a record, low to high): its model index after the
// retail models, its pose set after the retail ones and the earlier animated
// characters (0xFF for a still one), its flags above.
std::vector<std::uint32_t> character_look_words(const npc::ModelCounts& retail,
                                                const std::vector<AddedCharacter>& characters);
// The same from the retail pack's model counts (read only when there are
// characters). NPC_BAD_HEADER.
EditResult<std::vector<std::uint32_t>> added_character_looks(ByteSpan retail,
                                                             const std::vector<AddedCharacter>& characters);

// Where a pack's data ends before its zero padding: after the last non-zero
// byte, but never before the end of a model or pose block as its reader
// measures it (a block whose own data ends in zeros keeps them).
std::uint64_t pack_data_end(ByteSpan pack);

}  // namespace tw::core::edit::character
