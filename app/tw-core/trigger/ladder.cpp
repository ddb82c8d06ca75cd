/*
 * Decodes an actor's placement ladder from the D section in two ways. The short reader yields
 * positions only and accepts an unmarked first rung; the long reader insists on a marked one and
 * also collects walk words. Flag scanning runs on top of the long reader, using its rung offsets
 * to go back to the raw words. Both readers stop after a rung with condition 0.
 */
#include "tw-core/trigger/ladder.hpp"

#include <algorithm>

namespace tw::core::trigger {

namespace {

std::int16_t word_or_zero(ByteSpan b, std::uint64_t at) { return read_i16le(b, at).value_or(0); }

// A short-form rung at `at`; none when its head or x word is outside.
std::optional<PlacementRung> short_rung(ByteSpan dsec, std::uint64_t at) {
  // The head's mark is not tested here, which is how the first rung gets through unmarked; the
  // scan tests later heads itself.
  auto head = read_u16le(dsec, at);
  auto x = read_i16le(dsec, at + 2);
  if (!head || !x) return std::nullopt;
  PlacementRung r;
  r.at = static_cast<std::uint32_t>(at);
  r.cond = *head & 0x0FFF;
  r.x = *x;
  if (*x == kRungAbsent) {
    r.kind = RungKind::Absent;
  } else if (*x == kRungArrival) {
    r.kind = RungKind::Arrival;
  } else {
    r.kind = RungKind::Place;
    r.h = word_or_zero(dsec, at + 4);
    r.z = word_or_zero(dsec, at + 6);
    r.dir = word_or_zero(dsec, at + 8);
  }
  return r;
}

}  // namespace

std::vector<PlacementRung> scan_ladder_rungs(ByteSpan dsec, std::uint64_t offset) {
  std::vector<PlacementRung> out;
  auto first = short_rung(dsec, offset);
  if (!first) return out;
  out.push_back(*first);
  if (first->cond == 0) return out;
  const std::uint64_t limit = std::min<std::uint64_t>(offset + kShortLadderWindow, dsec.size());
  // Rungs vary in length, so the search moves one word at a time instead of skipping a fixed size.
  for (std::uint64_t at = offset + 2; at < limit && at + 2 <= dsec.size(); at += 2) {
    if (!is_rung_head(load_u16le(dsec.data() + at))) continue;
    auto r = short_rung(dsec, at);
    if (!r) break;
    out.push_back(*r);
    if (r->cond == 0) break;
  }
  return out;
}

std::vector<PlacementRung> actor_placement_rungs(const npc::NpcPackHeader& header, ByteSpan pack,
                                                 std::uint32_t slot) {
  if (slot >= header.actors.size()) return {};
  return scan_ladder_rungs(npc::npc_pack_d_section(header, pack), header.actors[slot].placement);
}

std::vector<LadderBranch> read_placement_ladder(ByteSpan dsec, std::uint64_t offset) {
  std::vector<LadderBranch> out;
  // The window runs from the ladder's start, not from each rung. It bounds the search for the next
  // head; a rung's position and walk are bounded by the section's size instead.
  const std::uint64_t window_end = offset + kLongLadderWindow;
  auto head = read_u16le(dsec, offset);
  if (!head || !is_rung_head(*head)) return out;
  std::uint64_t at = offset;
  for (;;) {
    if (!fits(dsec.size(), at, 4)) break;
    LadderBranch r;
    r.at = static_cast<std::uint32_t>(at);
    r.cond = load_u16le(dsec.data() + at) & 0x0FFF;
    r.x = static_cast<std::int16_t>(load_u16le(dsec.data() + at + 2));
    if (r.x == kRungArrival) {
      r.kind = RungKind::Arrival;
    } else if (r.x == kRungAbsent) {
      r.kind = RungKind::Absent;
    } else {
      // Leaves before the push, so a place rung without its full ten bytes is dropped and not
      // returned half filled.
      if (!fits(dsec.size(), at, 10)) break;
      r.kind = RungKind::Place;
      r.h = static_cast<std::int16_t>(load_u16le(dsec.data() + at + 4));
      r.z = static_cast<std::int16_t>(load_u16le(dsec.data() + at + 6));
      r.dir = static_cast<std::int16_t>(load_u16le(dsec.data() + at + 8));
      for (std::uint64_t w = at + 10; r.walk.size() < kMaxWalkWords && fits(dsec.size(), w, 2); w += 2) {
        const std::uint16_t word = load_u16le(dsec.data() + w);
        // A new head is left out of the walk, whereas an ending word such as 0x4000 is kept as its
        // last word.
        if (is_rung_head(word)) break;
        r.walk.push_back(word);
        if (ends_walk(word)) break;
      }
    }
    const bool last = r.cond == 0;
    out.push_back(std::move(r));
    if (last) break;
    std::uint64_t next = 0;
    for (std::uint64_t w = at + 2; w + 2 <= window_end && w + 2 <= dsec.size(); w += 2) {
      if (is_rung_head(load_u16le(dsec.data() + w))) {
        next = w;
        break;
      }
    }
    // Zero can mean "none found" because the search starts at least two bytes past the rung's
    // head.
    if (next == 0) break;
    at = next;
  }
  return out;
}

std::vector<FlagReference> scan_pack_entries(ByteSpan dsec, std::uint64_t offset, std::uint8_t look_kind) {
  std::vector<FlagReference> out;
  // Only the low four bits count, so 0x13 is a chest as well as 0x03.
  const bool chest = (look_kind & 0x0F) == 3;
  for (const LadderBranch& rung : read_placement_ladder(dsec, offset)) {
    std::uint64_t from = 0;
    if (rung.kind == RungKind::Place) {
      // Skips the head, x, h, z and direction, two bytes each.
      from = std::uint64_t{rung.at} + 10;
    } else if (rung.kind == RungKind::Absent && chest) {
      from = std::uint64_t{rung.at} + 12;
    } else {
      continue;
    }
    // Words are read again from the section because the reference needs each word's offset, and an
    // absent rung has no stored walk.
    for (std::uint32_t i = 0; i < kMaxWalkWords; ++i) {
      auto word = read_u16le(dsec, from + 2 * i);
      if (!word) break;
      const std::uint16_t nibble = *word >> 12;
      if (nibble == 0xA) break;
      const int kind = nibble == 0x0 ? 0 : nibble == 0x7 ? 1 : nibble == 0xB ? 2 : -1;
      // Flag number 0 is not reported. A word 0x7013 gives kind 1 and flag 0x013.
      if (kind >= 0 && (*word & 0x0FFF) != 0) {
        out.push_back({static_cast<std::uint32_t>(from + 2 * i), rung.cond, static_cast<std::uint16_t>(*word & 0x0FFF),
                       static_cast<std::uint8_t>(kind)});
      }
      // Tested after the push, so a 0xB word is recorded before it ends the scan.
      if (ends_walk(*word) || nibble == 0xB) break;
    }
  }
  return out;
}

}  // namespace tw::core::trigger
