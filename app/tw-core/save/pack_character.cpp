/*
 * Takes one actor's look out of an NPC pack through a fixed run of checks: header, slot, model,
 * then the pose block and its animations. The first check that fails decides the error, and no
 * partly filled character goes out with it. The model is parsed and encoded afresh, while the pose
 * block is only test-parsed and then copied byte for byte.
 */
#include "tw-core/save/pack_character.hpp"

#include "tw-core/model/anim/pose_block.hpp"
#include "tw-core/model/tmdcodec/tmd_codec.hpp"
#include "tw-core/npc/pack_header.hpp"

namespace tw::core::save {

EditResult<edit::character::AddedCharacter> extract_pack_character(ByteSpan pack, std::uint32_t slot,
                                                                   std::string label) {
  const auto header = npc::parse_npc_pack_header(pack);
  if (!header) return edit_error("NPC_BAD_HEADER", "The source pack has no header.");
  if (slot >= header->actors.size()) return edit_error("ACTOR_UNKNOWN", "The source pack has no actor {}.", slot);
  const npc::ActorRecord& actor = header->actors[slot];
  const std::uint8_t m = actor.model();
  if (m == npc::kNoIndex) return edit_error("CHARACTER_NO_MODEL", "Actor {} has no model to bring.", slot);
  const auto block = npc::npc_pack_first_table_entry(*header, pack, m);
  if (!block) return edit_error("CHARACTER_NO_MODEL", "The source pack has no model {}.", m);
  auto model = model::parse_tmd(*block);
  if (!model) return std::unexpected(model.error());

  edit::character::AddedCharacter out;
  out.label = std::move(label);
  out.model = model::reencode_tmd(*model);
  // The cast drops the upper 16 bits, so a look word of 0x12340201 gives 0x0201.
  out.flags = static_cast<std::uint16_t>(actor.d);
  const std::uint8_t p = actor.pose_set();
  // An actor without a pose set is a success: it goes out with no poses and an empty animation
  // list.
  if (p == npc::kNoIndex) return out;
  const auto poses = npc::npc_pack_second_table_entry(*header, pack, p);
  if (!poses) return edit_error("CHARACTER_NO_POSES", "The source pack has no pose block {}.", p);
  if (!model::parse_pose_block(*poses)) return edit_error("POSES_BAD", "The source pose block doesn't parse.");
  out.animations = npc::pose_set_animations(*header, pack, p);
  if (out.animations.empty()) {
    return edit_error("CHARACTER_NO_ANIMS", "Pose set {} has no animations in the source pack.", p);
  }
  out.poses = Bytes(poses->begin(), poses->end());
  return out;
}

}  // namespace tw::core::save
