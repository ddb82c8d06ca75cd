#pragma once
// Which retail model and pose blocks only taken-out actors use (so the project
// may free them), and how many bytes a set of blocks takes in the retail pack.

#include <cstdint>
#include <set>
#include <vector>

#include "tw-core/bytes/bytes.hpp"
#include "tw-core/error/edit_error.hpp"
#include "tw-core/npc/added_actor.hpp"
#include "tw-core/npc/pack_header.hpp"

namespace tw::core::npc {

// Retail model indexes (below RM) and pose-set indexes (below RP).
struct FreedBlocks {
  std::set<std::uint8_t> models;
  std::set<std::uint8_t> poses;
  friend bool operator==(const FreedBlocks&, const FreedBlocks&) = default;
};

struct ModelCounts {
  std::uint32_t models = 0;     // RM: the model count at P, at most the table length
  std::uint32_t pose_sets = 0;  // RP: the table entries after them
  friend bool operator==(const ModelCounts&, const ModelCounts&) = default;
};

struct BlockExtent {
  std::uint32_t start = 0;  // absolute file offset
  std::uint32_t size = 0;
  friend bool operator==(const BlockExtent&, const BlockExtent&) = default;
};

// NPC_BAD_HEADER "The retail pack has no header." when the header does not parse.
EditResult<NpcPackHeader> parse_retail_header(ByteSpan retail);
EditResult<ModelCounts> retail_model_counts(ByteSpan retail);

// The retail blocks that only the removed slots use: neither a kept retail
// actor, nor an added copy wearing a retail look, nor a table entry outside
// the candidates that shares the block's offset.
EditResult<FreedBlocks> freeable_character_blocks(ByteSpan retail, const std::set<std::uint32_t>& removed,
                                                  const std::vector<AddedActor>& added);

// The distinct table offsets above D and below the pack's end, ascending, each
// running to the next one or to the end.
std::vector<BlockExtent> pack_block_extents(const NpcPackHeader& header, ByteSpan pack);

// The bytes of the retail extents that the blocks' table entries start, a
// shared block counted once.
EditResult<std::uint32_t> retail_block_bytes(ByteSpan retail, const FreedBlocks& blocks);

}  // namespace tw::core::npc
