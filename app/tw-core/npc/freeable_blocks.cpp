/*
 * Works out which model and pose blocks of a retail NPC pack lose their last user when actors are
 * removed, and how many bytes a set of blocks takes. Freeing runs in two stages: actor use picks
 * the candidates, then the offset table drops those whose bytes a staying entry still starts. Both
 * rest on the split made by counts_of, models first and pose sets after. Block sizes are derived
 * from the distance between distinct offsets.
 */
#include "tw-core/npc/freeable_blocks.hpp"

#include <algorithm>
#include <iterator>

#include "tw-core/npc/freed_entries.hpp"

namespace tw::core::npc {

namespace {

ModelCounts counts_of(const NpcPackHeader& h, ByteSpan pack) {
  const std::uint32_t table = static_cast<std::uint32_t>(h.offsets.size());
  // The header parse has checked that P + 4 lies inside the bytes.
  const std::uint32_t at_p = npc_pack_model_count(h, pack).value_or(0);
  // The clamp keeps the subtraction below from wrapping: a count of 9 with 6 table entries gives 6
  // models and 0 pose sets.
  const std::uint32_t models = std::min(table, at_p);
  return {models, table - models};
}

}  // namespace

EditResult<NpcPackHeader> parse_retail_header(ByteSpan retail) {
  auto h = parse_npc_pack_header(retail);
  if (!h) return edit_error("NPC_BAD_HEADER", "The retail pack has no header.");
  return std::move(*h);
}

EditResult<ModelCounts> retail_model_counts(ByteSpan retail) {
  auto h = parse_retail_header(retail);
  if (!h) return std::unexpected(h.error());
  return counts_of(*h, retail);
}

EditResult<FreedBlocks> freeable_character_blocks(ByteSpan retail, const std::set<std::uint32_t>& removed,
                                                  const std::vector<AddedActor>& added) {
  auto h = parse_retail_header(retail);
  if (!h) return std::unexpected(h.error());
  const ModelCounts rc = counts_of(*h, retail);

  std::set<std::uint8_t> out_models, out_poses, kept_models, kept_poses;
  for (const ActorRecord& a : h->actors) {
    const bool taken = removed.contains(a.slot);
    // An index at or past its count names no block and enters neither set, as pose set 0xFF does
    // when there are two pose sets.
    if (a.model() < rc.models) (taken ? out_models : kept_models).insert(a.model());
    if (a.pose_set() < rc.pose_sets) (taken ? out_poses : kept_poses).insert(a.pose_set());
  }
  for (const AddedActor& a : added) {
    // The range check on source must come before the indexing below. Model and pose indexes need
    // no check here, because the kept sets are only subtracted and an extra index removes nothing.
    if (a.character || a.hidden || a.spot || a.source >= h->actors.size()) continue;
    kept_models.insert(h->actors[a.source].model());
    kept_poses.insert(h->actors[a.source].pose_set());
  }

  FreedBlocks candidates;
  // set_difference needs sorted input, which std::set gives. A block with both a removed and a
  // kept user drops out here.
  std::ranges::set_difference(out_models, kept_models, std::inserter(candidates.models, candidates.models.end()));
  std::ranges::set_difference(out_poses, kept_poses, std::inserter(candidates.poses, candidates.poses.end()));

  // A candidate whose bytes an entry outside the candidates also starts stays.
  const FreedTable table{h->offsets, rc.models, candidates, h->offsets.size()};
  // The table refers to candidates, so the loops fill a separate set and leave the one they walk
  // unchanged.
  FreedBlocks result;
  for (std::uint8_t m : candidates.models) {
    if (!offset_kept_elsewhere(table, m)) result.models.insert(m);
  }
  for (std::uint8_t p : candidates.poses) {
    if (!pose_offset_kept_elsewhere(table, p)) result.poses.insert(p);
  }
  return result;
}

std::vector<BlockExtent> pack_block_extents(const NpcPackHeader& header, ByteSpan pack) {
  std::vector<std::uint32_t> starts;
  for (std::uint32_t o : header.offsets) {
    if (o > header.d && o < pack.size()) starts.push_back(o);
  }
  std::ranges::sort(starts);
  starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
  std::vector<BlockExtent> out;
  out.reserve(starts.size());
  for (std::size_t i = 0; i < starts.size(); ++i) {
    // Offsets 100, 140 and 140 in a 200-byte pack give extents of 40 and 60 bytes.
    const std::uint64_t end = i + 1 < starts.size() ? starts[i + 1] : pack.size();
    out.push_back({starts[i], static_cast<std::uint32_t>(end - starts[i])});
  }
  return out;
}

EditResult<std::uint32_t> retail_block_bytes(ByteSpan retail, const FreedBlocks& blocks) {
  auto h = parse_retail_header(retail);
  if (!h) return std::unexpected(h.error());
  const ModelCounts rc = counts_of(*h, retail);
  std::set<std::uint32_t> offsets;
  // An index past the table names no block (the sets come from the readers,
  // which never name one).
  for (std::uint8_t m : blocks.models) {
    if (m < h->offsets.size()) offsets.insert(h->offsets[m]);
  }
  for (std::uint8_t p : blocks.poses) {
    const std::size_t t = rc.models + std::size_t{p};
    if (t < h->offsets.size()) offsets.insert(h->offsets[t]);
  }
  std::uint64_t sum = 0;
  for (const BlockExtent& e : pack_block_extents(*h, retail)) {
    // An offset without an extent, at or below D or past the end, adds nothing to the sum.
    if (offsets.contains(e.start)) sum += e.size;
  }
  return static_cast<std::uint32_t>(sum);
}

}  // namespace tw::core::npc
