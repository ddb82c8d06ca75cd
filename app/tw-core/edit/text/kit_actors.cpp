/*
 * Makes the actors of one pack follow the edits of a chunk's kit pieces: actors whose ground is
 * deleted are taken out, and put back when it returns, while places on a moved piece shift, turn
 * and lift with it. pair_pack_actors and plan_taken_actors settle the first part,
 * carry_actor_places the second, and rewrite_pack_actors applies both in a fixed order: put back,
 * move, take out. The lists `carried` and `taken` are the memory between runs: a run reads the old
 * ones and returns new ones, by which the next run tells the kit's own changes from those made by
 * hand.
 */
#include "tw-core/edit/text/kit_actors.hpp"

#include <algorithm>
#include <limits>
#include <map>
#include <set>

#include "tw-core/edit/area/unbake.hpp"
#include "tw-core/edit/character/characters.hpp"
#include "tw-core/edit/placement/placement_edits.hpp"
#include "tw-core/edit/placement/removals.hpp"
#include "tw-core/edit/text/pack_edits.hpp"
#include "tw-core/npc/pack_header.hpp"
#include "tw-core/trigger/ladder.hpp"

namespace tw::core::edit::text {

namespace {

constexpr std::uint32_t kFirstActor = 2;  // the Knight and the Baby are never looked at

// The place branches of the ladder at `at`, up to its unconditional rung.
std::vector<std::pair<std::uint32_t, Place>> ladder_places(ByteSpan dsec, std::uint32_t at) {
  std::vector<std::pair<std::uint32_t, Place>> out;
  for (const trigger::PlacementRung& r : trigger::scan_ladder_rungs(dsec, at)) {
    if (r.kind != trigger::RungKind::Place) continue;
    // The rung's `at` goes along as the key by which carried places and writes find it again.
    out.emplace_back(r.at, Place{r.x, r.h, r.z, static_cast<std::uint16_t>(r.dir)});
  }
  return out;
}

// The map points into `carried`, so that vector must outlive it unchanged. When two entries share
// an `at`, emplace keeps the first.
std::map<std::uint32_t, const CarriedPlace*> carried_by_at(std::uint32_t pack, const std::vector<CarriedPlace>& carried) {
  std::map<std::uint32_t, const CarriedPlace*> out;
  for (const CarriedPlace& c : carried) {
    if (c.pack == pack) out.emplace(c.at, &c);
  }
  return out;
}

std::map<std::uint32_t, ActorChoice> taken_by_slot(std::uint32_t pack, const std::vector<ActorChoice>& taken) {
  std::map<std::uint32_t, ActorChoice> out;
  for (const ActorChoice& c : taken) {
    if (c.pack == pack) out.emplace(c.slot, c);
  }
  return out;
}

// A bare cast would wrap 40000 to -25536, far on the other side; clamped it is 32767.
std::int16_t saturated(std::int32_t v) {
  return static_cast<std::int16_t>(std::clamp<std::int32_t>(v, std::numeric_limits<std::int16_t>::min(),
                                                            std::numeric_limits<std::int16_t>::max()));
}

bool on_deleted_ground(const PairedActor& actor, const KitMoves& kit, const std::set<std::uint64_t>& deleted) {
  // all_of is true for an empty list, so without this line an actor with no place would count as
  // standing on deleted ground. One spot nearest to a kept piece is enough to keep the actor.
  if (actor.spots.empty()) return false;
  return std::ranges::all_of(actor.spots, [&](const ActorStaysInput::Spot& s) {
    const auto piece = nearest_piece_to_point(kit.pieces, s.x, s.z);
    return piece && deleted.contains(*piece);
  });
}

// Puts `back` back and takes `out` out; the other taken-out actors stay.
EditResult<Bytes> set_actors_taken_out(ByteSpan base, ByteSpan bytes, const std::vector<std::uint32_t>& out,
                                       const std::vector<std::uint32_t>& back) {
  // The predicate answers true for the slots not in `back`, the ones whose earlier removal stays.
  auto rebuilt = stage_actor_removals(base, bytes, {out.begin(), out.end()},
                                      [&back](std::uint32_t s) { return std::ranges::find(back, s) == back.end(); });
  if (!rebuilt) return std::unexpected(std::move(rebuilt.error()));
  return std::move(rebuilt->bytes);
}

}  // namespace

// Other kinds are skipped by pair_pack_actors and get no piece in carry_actor_places, which at
// most returns them to their recorded place.
bool goes_with_piece(std::uint8_t kind) { return kind == 2 || kind == 4 || kind == 5; }

std::vector<ActorSpot> pack_actor_spots(ByteSpan pack, std::uint16_t chunk) {
  const auto header = npc::parse_npc_pack_header(pack);
  if (!header) return {};
  const ByteSpan dsec = npc::npc_pack_d_section(*header, pack);
  std::vector<ActorSpot> out;
  std::set<std::uint32_t> seen;
  for (const npc::ActorRecord& a : header->actors) {
    if (a.slot < kFirstActor || a.home() != chunk) continue;
    for (const auto& [at, place] : ladder_places(dsec, a.placement)) {
      // Actors can share a rung. It counts once, with the slot and kind of the first actor that
      // reaches it, so carry_actor_places handles a place only once.
      if (seen.insert(at).second) out.push_back({place, a.slot, at, a.look_kind()});
    }
  }
  return out;
}

std::vector<PairedActor> pair_pack_actors(std::uint32_t pack, ByteSpan base, ByteSpan project, std::uint16_t chunk,
                                          const std::vector<CarriedPlace>& carried,
                                          const std::vector<ActorChoice>& taken) {
  const auto bh = npc::parse_npc_pack_header(base);
  const auto ph = npc::parse_npc_pack_header(project);
  if (!bh || !ph) return {};
  const auto removed = placement::diff_removed_actors(base, project).value_or(std::set<std::uint32_t>{});
  const auto carried_at = carried_by_at(pack, carried);
  const auto taken_slot = taken_by_slot(pack, taken);
  const ByteSpan bdsec = npc::npc_pack_d_section(*bh, base);
  const ByteSpan pdsec = npc::npc_pack_d_section(*ph, project);
  std::vector<PairedActor> out;
  for (const npc::ActorRecord& a : ph->actors) {
    if (a.slot < kFirstActor || a.home() != chunk) continue;
    // Slots index the base's actor list: with 10 base actors, slot 10 is the first added one and
    // has no base record to compare with.
    const bool added = a.slot >= bh->actors.size();
    const npc::ActorRecord* b = added ? nullptr : &bh->actors[a.slot];
    // The base's kind decides where there is one, because the project's may differ: a kind 5 actor
    // can read as kind 4 there.
    const std::uint8_t kind = b ? b->look_kind() : a.look_kind();
    if (!goes_with_piece(kind)) continue;
    PairedActor p;
    p.slot = static_cast<std::int32_t>(a.slot);
    p.added = added;
    p.base_kind = kind;
    if (b) {
      p.removed = removed.contains(a.slot);
      p.kind_5_to_4 = kind == 5 && a.look_kind() == 4;
      p.same_as_base = a.placement == b->placement;
    }
    // A removed actor had been taken out by hand when the kit didn't do it.
    if (p.removed && !taken_slot.contains(a.slot)) continue;
    // A taken-out actor stands where its base ladder has it once it is back.
    const auto places = p.removed ? ladder_places(bdsec, b->placement) : ladder_places(pdsec, a.placement);
    for (const auto& [at, place] : places) {
      Place at_place = place;
      // Undoes the kit's own earlier move, so that the spot is matched with the pieces where they
      // stood before it. This holds only while the ladder still has the place the kit wrote; a
      // place changed since is taken as it stands.
      if (const auto c = carried_at.find(at); c != carried_at.end() && c->second->to == place) at_place = c->second->from;
      // A Spot lists x, z, h, whereas a Place lists x, h, z.
      p.spots.push_back({at_place.x, at_place.z, at_place.h, at});
    }
    out.push_back(std::move(p));
  }
  return out;
}

TakenPlan plan_taken_actors(std::uint32_t pack, ByteSpan base, ByteSpan project, const KitMoves& kit,
                            const std::vector<CarriedPlace>& carried, const std::vector<ActorChoice>& taken) {
  std::set<std::uint64_t> deleted;
  for (const ResolvedMove& m : kit.moves) {
    if (m.remove) deleted.insert(m.piece);
  }
  const auto previous = taken_by_slot(pack, taken);
  // `taken` is built anew, so an old choice that no branch below records again is forgotten.
  TakenPlan plan;
  for (const PairedActor& a : pair_pack_actors(pack, base, project, kit.chunk, carried, taken)) {
    const auto slot = static_cast<std::uint32_t>(a.slot);
    const bool gone = on_deleted_ground(a, kit, deleted);
    const auto record = [&](bool let_go) { plan.taken.push_back({pack, slot, let_go}); };
    const auto prev = previous.find(slot);
    if (prev == previous.end()) {
      // With no earlier choice, only a base actor that is still present and on its base ladder is
      // taken out; one given another ladder is left alone.
      if (!a.added && !a.removed && a.same_as_base && gone) {
        plan.take_out.push_back(slot);
        record(false);
      }
    } else if (prev->second.let_go || !a.removed || (a.base_kind == 5 && !a.kind_5_to_4)) {
      // Released by hand, put back by hand, or smoke shown again: the kit
      // leaves it alone while its ground stays deleted.
      if (gone) record(true);
    } else if (gone) {
      // Already out and its ground still deleted: the choice is kept, and no new removal is
      // needed.
      record(false);
    } else {
      // The ground is back. Nothing is recorded, so a later deletion can take the actor out
      // afresh.
      plan.put_back.push_back(slot);
    }
  }
  std::ranges::sort(plan.taken, {}, &ActorChoice::slot);
  return plan;
}

CarriedPlan carry_actor_places(std::uint32_t pack, ByteSpan bytes, const KitMoves& kit,
                               const std::vector<CarriedPlace>& carried) {
  const auto carried_at = carried_by_at(pack, carried);
  CarriedPlan plan;
  for (const ActorSpot& spot : pack_actor_spots(bytes, kit.chunk)) {
    Place base = spot.place;
    Place target = spot.place;
    bool known = false;
    // A record counts only while the ladder still holds the place it wrote. After an edit by hand,
    // the edited place becomes the new starting point.
    if (const auto c = carried_at.find(spot.at); c != carried_at.end() && c->second->to == spot.place) {
      base = c->second->from;
      target = c->second->to;
      known = true;
    }
    std::optional<std::size_t> index;
    std::optional<std::uint64_t> piece;
    if (goes_with_piece(spot.kind)) piece = nearest_piece_to_point(kit.pieces, base.x, base.z);
    if (piece && *piece < kit.pieces.size()) {
      for (std::size_t i = 0; i < kit.moves.size(); ++i) {
        const ResolvedMove& m = kit.moves[i];
        // Removals are left to plan_taken_actors, and a copy does not carry the actors along.
        if (m.piece == *piece && !m.remove && !m.copy) {
          index = i;
          break;
        }
      }
    }
    if (!index) {
      // No move applies any more, so a place the kit had shifted returns to where it came from,
      // and its record is dropped.
      if (known && base != target) plan.writes.push_back({spot.at, base});
      continue;
    }
    const ResolvedMove& m = kit.moves[*index];
    const PieceTransform t = piece_transform(kit.pieces[*piece], m);
    // The transform starts from `base`, not from the current place, so a second run with the same
    // kit gives the same result instead of moving the actor twice.
    const auto xz = t.apply(base.x, base.z);
    const std::int32_t lift = *index < kit.lifts.size() ? kit.lifts[*index] : 0;
    // A full turn is 4096 and a quarter 1024. The remainder keeps its sign in C++, so a `dir` of
    // 512 with q = 1 gives -512, which is stored as 3584.
    const std::int32_t turned = (static_cast<std::int32_t>(base.dir) - t.q * 1024) % 4096;
    const Place moved{saturated(xz[0]), saturated(base.h + lift), saturated(xz[1]),
                      static_cast<std::uint16_t>(turned < 0 ? turned + 4096 : turned)};
    if (moved != target) plan.writes.push_back({spot.at, moved});
    // Recorded even when nothing had to be written; otherwise the next run would take the moved
    // place for an original one.
    plan.carried.push_back({pack, spot.at, base, moved});
  }
  return plan;
}

EditResult<KitActors> rewrite_pack_actors(std::uint32_t pack, ByteSpan base, ByteSpan project, const KitMoves& kit,
                                          const std::vector<CarriedPlace>& carried,
                                          const std::vector<ActorChoice>& taken) {
  auto plain = character::pack_without_added_characters(base, project);
  if (!plain) return std::unexpected(std::move(plain.error()));
  TakenPlan plan = plan_taken_actors(pack, base, *plain, kit, carried, taken);
  Bytes bytes(project.begin(), project.end());
  if (!plan.put_back.empty()) {
    // Putting back comes first, so that carry_actor_places reads the ladders of the returned
    // actors; for the same reason the plain pack is made again from `bytes`.
    auto back = set_actors_taken_out(base, bytes, {}, plan.put_back);
    if (!back) return std::unexpected(std::move(back.error()));
    bytes = std::move(*back);
  }
  auto plain_now = character::pack_without_added_characters(base, bytes);
  if (!plain_now) return std::unexpected(std::move(plain_now.error()));
  CarriedPlan places = carry_actor_places(pack, *plain_now, kit, carried);
  if (!places.writes.empty()) {
    auto written = placement::stage_placement_edit(base, bytes, places.writes);
    if (!written) return std::unexpected(std::move(written.error()));
    bytes = std::move(*written);
  }
  if (!plan.take_out.empty()) {
    // Taking out comes last: if a piece was moved earlier and is now deleted, the step above has
    // first returned its actors' places to where they were.
    auto out = set_actors_taken_out(base, bytes, plan.take_out, {});
    if (!out) return std::unexpected(std::move(out.error()));
    bytes = std::move(*out);
  }
  KitActors result{std::move(places.carried), std::move(plan.taken), std::nullopt};
  // `pack` stays empty when the bytes are unchanged, but the two lists are returned either way and
  // may differ from the old ones.
  if (!std::ranges::equal(bytes, project)) result.pack = std::move(bytes);
  return result;
}

}  // namespace tw::core::edit::text
