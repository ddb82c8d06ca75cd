// The pack header, the block accessors, pose sets and block extents on
// arbitrary bytes: none may read outside the input or allocate beyond what it
// can justify.

#include <cstddef>
#include <cstdint>

#include "tw-core/npc/freeable_blocks.hpp"
#include "tw-core/npc/pack_header.hpp"

using namespace tw::core;
using namespace tw::core::npc;

// Parses the input as a pack and stops at once if there is no header. The calls after that take
// the parsed header together with the same bytes, and their results are checked against the
// input's bounds, trapping on a violation.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const ByteSpan bytes(data, size);
  auto h = parse_npc_pack_header(bytes);
  if (!h) return 0;
  if (h->actors.size() > kMaxActors || h->d <= h->p) __builtin_trap();
  // The table follows two four-byte words, so n entries end at 8 + 4n, which may not pass P: with
  // P = 20, at most 3 fit.
  if (!h->offsets.empty() && h->offsets.size() * 4 + 8 > h->p) __builtin_trap();
  std::uint64_t total = 0;
  // The index runs one past the table, so the accessors also meet an entry that does not exist.
  for (std::uint64_t i = 0; i < h->offsets.size() + 1 && i < 64; ++i) {
    for (auto block : {npc_pack_entry_bytes(*h, bytes, i), npc_pack_first_table_entry(*h, bytes, i),
                       npc_pack_second_table_entry(*h, bytes, i)}) {
      if (block && (block->data() < data || block->data() + block->size() > data + size)) __builtin_trap();
      if (block) total += block->size();
    }
  }
  if (npc_pack_d_section(*h, bytes).size() != size - h->d) __builtin_trap();
  for (std::uint64_t s : {0ull, 1ull, 2ull, 7ull, 4095ull, 0xFFFFFFFFull, ~0ull}) {
    for (const auto& anim : pose_set_animations(*h, bytes, s)) total += anim.size();
    (void)pose_set_first_pose(*h, bytes, s);
  }
  std::uint64_t extent_bytes = 0;
  for (const BlockExtent& e : pack_block_extents(*h, bytes)) extent_bytes += e.size;
  if (extent_bytes > size) __builtin_trap();
  auto freed = freeable_character_blocks(bytes, {2, 3, 5}, {AddedActor{.source = 2}});
  if (!freed) __builtin_trap();  // the header parsed
  auto sum = retail_block_bytes(bytes, *freed);
  if (!sum || *sum > size) __builtin_trap();
  // The mask turns the sum into the 0 that libFuzzer expects.
  return static_cast<int>(total & 0);
}
