/*
 * Moves the place branches of ladders inside a project pack and reads back what a project changed.
 * Moves are written over the four spot words in place, so ladders keep their size and offsets.
 * Both staging and listing moves first strip the project's added characters and require the D
 * section to start where retail has it, which lets one D offset name the same branch in both
 * packs. Staging puts the characters back at the end. Replaced ladders are found another way,
 * through an actor's changed placement offset and the tagged block in front of it.
 */
#include "tw-core/edit/placement/placement_edits.hpp"

#include "tw-core/edit/character/characters.hpp"
#include "tw-core/edit/door/packs.hpp"
#include "tw-core/trigger/ladder.hpp"

namespace tw::core::edit::placement {

namespace {

using door::Which;

// Bounds the walk read from a last rung when no end word turns up.
constexpr std::size_t kMaxLastWalk = 256;
// Words kept from a last arrival-only body, the marker included.
constexpr std::size_t kArrivalWords = 7;

std::optional<std::uint16_t> word_at(ByteSpan dsec, std::uint64_t at) {
  if (at + 2 > dsec.size()) return std::nullopt;
  return load_u16le(dsec.data() + at);
}

// The spot of a place branch whose head is at `at`: a rung head, then x
// that is neither an absent nor an arrival word, and ten bytes in all.
std::optional<Place> place_branch(ByteSpan dsec, std::uint64_t at) {
  if (at + 10 > dsec.size() || !trigger::is_rung_head(load_u16le(dsec.data() + at))) return std::nullopt;
  const std::uint16_t x = load_u16le(dsec.data() + at + 2);
  if (x == kArrivalWord || x == kAbsentWord) return std::nullopt;
  // Coordinates are signed, so a stored 0xFF38 reads as -200; the facing stays unsigned.
  return Place{static_cast<std::int16_t>(x), static_cast<std::int16_t>(load_u16le(dsec.data() + at + 4)),
               static_cast<std::int16_t>(load_u16le(dsec.data() + at + 6)), load_u16le(dsec.data() + at + 8)};
}

// The project header here describes `layers.base`, the pack without its added characters, not the
// project bytes the caller passed in. Offsets from it must be used with that base.
struct Stripped {
  character::PackCharacters layers;
  npc::NpcPackHeader retail;
  npc::NpcPackHeader project;
};

// The project without its characters, both headers, and the same D offset.
EditResult<Stripped> stripped_same_layout(ByteSpan retail, ByteSpan project) {
  auto chars = character::diff_pack_characters(retail, project);
  if (!chars) return std::unexpected(chars.error());
  auto ph = door::pack_header(chars->base, Which::Project);
  if (!ph) return std::unexpected(ph.error());
  auto rh = door::pack_header(retail, Which::Retail);
  if (!rh) return std::unexpected(rh.error());
  if (rh->d != ph->d) {
    return edit_error("PLACE_LAYOUT_CHANGED",
                      "This pack was replaced as a whole file; placement edits need the retail layout.");
  }
  return Stripped{std::move(*chars), std::move(*rh), std::move(*ph)};
}

}  // namespace

// Works on a copy, so a refused write returns an error and none of the earlier ones take effect.
// Writes run in order, and a later one to the same branch wins.
EditResult<Bytes> stage_placement_edit(ByteSpan retail, ByteSpan project, const std::vector<PlaceWrite>& writes) {
  auto s = stripped_same_layout(retail, project);
  if (!s) return std::unexpected(s.error());
  Bytes out = s->layers.base;
  const ByteSpan rdsec = npc::npc_pack_d_section(s->retail, retail);
  for (const PlaceWrite& w : writes) {
    const ByteSpan odsec = npc::npc_pack_d_section(s->project, out);
    std::optional<Place> place;
    // Past the retail D span there is no retail branch to compare with, so the pack's own bytes
    // must show a place branch, and a new spot has to be given. Other writes are checked against
    // the retail bytes, which also supply the spot to put back.
    if (w.at >= s->retail.d_span && w.place && place_branch(odsec, w.at)) {
      place = w.place;
    } else {
      auto branch = place_branch(rdsec, w.at);
      if (!branch) {
        return edit_error("PLACE_NOT_A_BRANCH",
                          "D+0x{:04X} is not a branch that places the actor (absent and arrival-only branches have no "
                          "position).",
                          w.at);
      }
      place = w.place ? w.place : branch;
    }
    // The game tells branch kinds apart by this word, so x = 10000 or 32767 would turn the place
    // into an arrival-only or absent branch.
    const auto x = static_cast<std::uint16_t>(place->x);
    if (x == kAbsentWord || x == kArrivalWord) {
      return edit_error("PLACE_RESERVED_X", "x = {} reads as a branch marker in game; move one unit over.", place->x);
    }
    if (place->dir > 4095) return edit_error("PLACE_DIR", "Facing {} is out of range (0–4095).", place->dir);
    // The 2 skips the rung head, so the branch keeps its condition. With w.at 0x100, x lands at
    // D+0x102 and the facing at D+0x108.
    const std::uint64_t at = std::uint64_t{s->project.d} + w.at + 2;
    // The branch may have been found in the retail bytes, so the project's own length still has to
    // be checked before the eight bytes are stored.
    if (at + 8 > out.size()) {
      return edit_error("PLACE_NOT_A_BRANCH",
                        "D+0x{:04X} is not a branch that places the actor (absent and arrival-only branches have no "
                        "position).",
                        w.at);
    }
    store_u16le(out.data() + at, x);
    store_u16le(out.data() + at + 2, static_cast<std::uint16_t>(place->h));
    store_u16le(out.data() + at + 4, static_cast<std::uint16_t>(place->z));
    store_u16le(out.data() + at + 6, place->dir);
  }
  // The characters go back in only after all the writes, which were made at offsets of the
  // stripped pack.
  return character::add_characters_to_pack(retail, out, s->layers.characters, s->layers.freed);
}

EditResult<std::vector<PlacementMove>> list_placement_moves(ByteSpan retail, ByteSpan project) {
  auto s = stripped_same_layout(retail, project);
  if (!s) return std::unexpected(s.error());
  const ByteSpan rdsec = npc::npc_pack_d_section(s->retail, retail);
  const ByteSpan pdsec = npc::npc_pack_d_section(s->project, s->layers.base);
  std::vector<PlacementMove> out;
  for (const npc::ActorRecord& a : s->retail.actors) {
    // The offsets come from the retail ladders even where the project gave an actor a new one, so
    // this reports only edits made in place. Actors that share a ladder each get their own entry
    // for a moved branch.
    for (const trigger::PlacementRung& r : trigger::scan_ladder_rungs(rdsec, a.placement)) {
      auto was = place_branch(rdsec, r.at);
      auto now = place_branch(pdsec, r.at);
      // An offset that isn't a place branch in both packs has no two spots to compare and is
      // passed over.
      if (was && now && *was != *now) out.push_back({a.slot, r.at, *now, *was});
    }
  }
  return out;
}

std::vector<LadderRung> read_ladder_rungs(ByteSpan dsec, std::uint32_t at, std::uint8_t look_kind) {
  const auto heads = trigger::scan_ladder_rungs(dsec, at);
  std::vector<LadderRung> out;
  for (std::size_t i = 0; i < heads.size(); ++i) {
    LadderRung r{heads[i].cond, {}};
    std::uint64_t p = std::uint64_t{heads[i].at} + 2;
    if (i + 1 < heads.size()) {
      // A rung with another after it simply runs up to the next head; only the last one has to be
      // measured by its contents.
      for (; p < heads[i + 1].at; p += 2) {
        auto w = word_at(dsec, p);
        if (!w) break;
        r.words.push_back(*w);
      }
      out.push_back(std::move(r));
      continue;
    }
    // Returns false when the section ends early, but the words already read stay in the rung.
    auto take = [&](std::size_t n) {
      for (std::size_t k = 0; k < n; ++k, p += 2) {
        auto w = word_at(dsec, p);
        if (!w) return false;
        r.words.push_back(*w);
      }
      return true;
    };
    // The end word is kept as part of the walk, while a rung head stops the walk and is left out.
    auto take_walk = [&] {
      for (std::size_t k = 0; k < kMaxLastWalk; ++k, p += 2) {
        auto w = word_at(dsec, p);
        if (!w || trigger::is_rung_head(*w)) return;
        r.words.push_back(*w);
        if (is_walk_end(*w)) return;
      }
    };
    // When no word can be read here, neither marker matches and take(4) fails at once, so the rung
    // is kept with an empty body.
    auto first = word_at(dsec, p);
    if (first == kArrivalWord) {
      take(kArrivalWords);
    } else if (first == kAbsentWord) {
      take(1);
      // Look kind 3 in the low four bits is a chest, whose absent word is followed by a place and
      // walk for its opened shape. For other kinds the body ends at the marker.
      if ((look_kind & 0x0F) == 3 && take(4)) take_walk();
    } else if (take(4)) {
      take_walk();
    }
    out.push_back(std::move(r));
  }
  return out;
}

EditResult<void> check_ladder_edit(ByteSpan retail, std::uint32_t slot, const std::vector<LadderRung>& rungs) {
  auto rh = door::pack_header(retail, Which::Retail);
  if (!rh) return std::unexpected(rh.error());
  // This has to come before the record is looked up by slot below.
  if (slot >= rh->actors.size()) return edit_error("ACTOR_UNKNOWN", "The pack has no actor {}.", slot);
  if (slot < 2) return edit_error("LADDER_PARTY", "The Knight and the Baby are placed by the game, not by a ladder.");
  if (rh->actors[slot].is_examine_spot()) {
    return edit_error("LADDER_OBJECT", "An examine spot has one position in every story state; it has no ladder to edit.");
  }
  // An empty ladder must be refused here, since the loop below would run no checks on it and let
  // it pass.
  if (rungs.empty() || rungs.size() > kMaxRungs) {
    return edit_error("LADDER_RUNGS", "A ladder has 1 to {} branches.", kMaxRungs);
  }
  for (std::size_t i = 0; i < rungs.size(); ++i) {
    if (auto ok = check_ladder_rung(i, rungs[i], i + 1 == rungs.size()); !ok) return std::unexpected(ok.error());
  }
  return {};
}

EditResult<std::map<std::uint32_t, std::vector<LadderRung>>> diff_ladder_edits(ByteSpan retail, ByteSpan project) {
  auto rh = door::pack_header(retail, Which::Retail);
  if (!rh) return std::unexpected(rh.error());
  auto ph = door::pack_header(project, Which::Project);
  if (!ph) return std::unexpected(ph.error());
  const ByteSpan dsec = npc::npc_pack_d_section(*ph, project);
  std::map<std::uint32_t, std::vector<LadderRung>> out;
  // Only slots present in both packs are compared, so actors added past the retail count are left
  // out.
  const std::size_t n = std::min(rh->actors.size(), ph->actors.size());
  for (std::uint32_t slot = 0; slot < n; ++slot) {
    const std::uint64_t t = ph->actors[slot].placement;
    // A replaced ladder lies past the retail D span with its 8-byte head before it. With a span of
    // 0x1000, the lowest placement accepted is 0x1008. The bound also keeps the subtractions below
    // from wrapping under zero.
    if (t == rh->actors[slot].placement || t < std::uint64_t{rh->d_span} + 8) continue;
    // The slot word ties the block to this actor, so a block headed for another slot isn't taken
    // as its ladder.
    if (word_at(dsec, t - 8) != kLadderTag || word_at(dsec, t - 6) != static_cast<std::uint16_t>(slot)) continue;
    auto count = word_at(dsec, t - 4);
    // The loads in the loop below have no bounds check of their own and rely on this one.
    if (!count || t + 2 * std::uint64_t{*count} > dsec.size()) continue;
    std::vector<LadderRung> rungs;
    bool ok = *count > 0;
    for (std::uint64_t k = 0; ok && k < *count; ++k) {
      const std::uint16_t w = load_u16le(dsec.data() + t + 2 * k);
      // Once an unconditional rung has begun, head-like words belong to its body. A facing of
      // 0xA005 in the last rung therefore stays a facing and doesn't open a new rung.
      if (trigger::is_rung_head(w) && (rungs.empty() || rungs.back().cond != 0)) {
        rungs.push_back({static_cast<std::uint16_t>(w & 0x0FFF), {}});
      } else if (rungs.empty()) {
        ok = false;
      } else {
        rungs.back().words.push_back(w);
      }
    }
    // A block with a zero total, or whose first word is no rung head, gives no entry for its slot
    // and no error.
    if (ok) out.emplace(slot, std::move(rungs));
  }
  return out;
}

}  // namespace tw::core::edit::placement
