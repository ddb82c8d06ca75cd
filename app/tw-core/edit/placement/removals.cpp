/*
 * Finds and writes the mark that takes a retail actor out of a project pack. The diff functions
 * share one slot walk and differ in the test they hand it: where the placement or program points,
 * and the look kind. Writing goes the other way, from sets of slots to patched 16-byte actor
 * records. The sets should pass check_removals first, since write_removals checks just that each
 * record fits in the pack.
 */
#include "tw-core/edit/placement/removals.hpp"

#include <algorithm>

#include "tw-core/edit/door/packs.hpp"

namespace tw::core::edit::placement {

namespace {

using door::Which;

// True when the full 16-byte record stands at o, at or past span. With the retail d_span as bound,
// equal bytes lower down don't count.
bool removal_at(ByteSpan dsec, std::uint64_t o, std::uint32_t span) {
  return o >= span && o + kRemovalRecord.size() <= dsec.size() &&
         std::ranges::equal(dsec.subspan(o, kRemovalRecord.size()), kRemovalRecord);
}

// The slots from 2 below both actor counts that `counts` keeps.
template <typename Counts>
EditResult<std::set<std::uint32_t>> walk_slots(ByteSpan retail, ByteSpan project, Counts counts) {
  auto rh = door::pack_header(retail, Which::Retail);
  if (!rh) return std::unexpected(rh.error());
  auto ph = door::pack_header(project, Which::Project);
  if (!ph) return std::unexpected(ph.error());
  const ByteSpan dsec = npc::npc_pack_d_section(*ph, project);
  std::set<std::uint32_t> out;
  const std::size_t n = std::min(rh->actors.size(), ph->actors.size());
  // Slots 0 and 1 are the party, which check_removals refuses; a slot past the shorter table has
  // no partner to compare.
  for (std::uint32_t i = 2; i < n; ++i) {
    if (counts(rh->actors[i], ph->actors[i], dsec, rh->d_span)) out.insert(i);
  }
  return out;
}

// Undoes the + 4 that write_removals adds to the program entry; the script >= 4 test keeps the
// subtraction from wrapping.
bool program_removed(const npc::ActorRecord& p, ByteSpan dsec, std::uint32_t span) {
  return p.script >= 4 && removal_at(dsec, std::uint64_t{p.script} - 4, span);
}

}  // namespace

EditResult<std::set<std::uint32_t>> diff_removed_actors(ByteSpan retail, ByteSpan project) {
  return walk_slots(retail, project, [](const npc::ActorRecord& r, const npc::ActorRecord& p, ByteSpan dsec,
                                        std::uint32_t span) {
    return r.is_examine_spot() ? program_removed(p, dsec, span) : removal_at(dsec, p.placement, span);
  });
}

EditResult<std::set<std::uint32_t>> diff_hidden_smoke(ByteSpan retail, ByteSpan project) {
  return walk_slots(retail, project, [](const npc::ActorRecord& r, const npc::ActorRecord& p, ByteSpan dsec,
                                        std::uint32_t span) {
    return r.look_kind() == 5 && p.look_kind() == 4 && program_removed(p, dsec, span);
  });
}

EditResult<std::set<std::uint32_t>> removed_program_slots(ByteSpan retail, ByteSpan project) {
  // A span of 0 lifts the lower bound, so a record inside the retail part counts too.
  return walk_slots(retail, project, [](const npc::ActorRecord&, const npc::ActorRecord& p, ByteSpan dsec,
                                        std::uint32_t) { return program_removed(p, dsec, 0); });
}

EditResult<void> check_removals(ByteSpan retail, const std::set<std::uint32_t>& removed,
                                const std::set<std::uint32_t>& hidden) {
  auto rh = door::pack_header(retail, Which::Retail);
  if (!rh) return std::unexpected(rh.error());
  const std::size_t n = rh->actors.size();
  for (std::uint32_t s : removed) {
    if (s < 2) return edit_error("REMOVE_PARTY", "The Knight and the Baby can't be removed.");
    if (s >= n) {
      return edit_error("REMOVE_NOT_RETAIL",
                        "Actor {} isn't one of the pack's retail records; remove an added actor instead.", s);
    }
  }
  for (std::uint32_t s : hidden) {
    if (s >= n || rh->actors[s].look_kind() != 5) {
      return edit_error("REMOVE_HIDE_NOT_SMOKE", "Record {} isn't chimney smoke; only smoke is hidden when removed.", s);
    }
  }
  return {};
}

EditResult<void> write_removals(Bytes& pack, const npc::NpcPackHeader& header, const std::set<std::uint32_t>& removed,
                                const std::set<std::uint32_t>& hidden, std::uint32_t at) {
  for (std::uint32_t s : removed) {
    const std::uint64_t rec = std::uint64_t{header.d} + 4 + 16 * std::uint64_t{s};
    if (rec + 16 > pack.size()) {
      return edit_error("REMOVE_RECORD", "Actor {}'s record lies outside the pack, so it can't be taken out.", s);
    }
    std::uint8_t* r = pack.data() + rec;
    const std::uint32_t look = load_u32le(r + 12);
    // Holds when r[13] is 4 or 5, as 0x0500 & 0xFE00 gives 0x0400. These records get a new program
    // entry at r, the others a new placement at r + 8.
    if ((look & 0xFE00u) == 0x400u) {
      store_u32le(r, at + 4);
      // A hidden slot takes effect here only if it is in the removed set as well.
      if (hidden.contains(s) && r[13] == 5) r[13] = 4;
    } else {
      store_u32le(r + 8, at);
      if (r[13] == 3) r[13] = 1;
    }
  }
  return {};
}

}  // namespace tw::core::edit::placement
