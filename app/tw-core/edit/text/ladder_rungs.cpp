/*
 * Resolves an edit of an actor's branch list against the ladder it has now and rebuilds the pack
 * with the result. The edit layers are first diffed from the retail and project packs; one layer
 * entry is then changed and the rebuild works from all of them. Slots below the retail actor count
 * go to the ladders layer, higher ones to the added actors. An error returns before the rebuild.
 */
#include "tw-core/edit/text/ladder_rungs.hpp"

#include "tw-core/edit/character/characters.hpp"
#include "tw-core/edit/door/packs.hpp"
#include "tw-core/edit/placement/ladders.hpp"
#include "tw-core/edit/placement/placement_edits.hpp"
#include "tw-core/trigger/ladder.hpp"
#include "tw-core/trigger/trigger_table.hpp"

namespace tw::core::edit::text {

namespace {
// The words of a branch are unsigned 16-bit, so both markers are brought to that type before they
// are compared.
constexpr auto kRungHidden = static_cast<std::uint16_t>(trigger::kRungAbsent);
constexpr auto kRungArrives = static_cast<std::uint16_t>(trigger::kRungArrival);
}  // namespace

// The first word is either x or a marker. The size test comes first, so an empty list answers
// false without being read.
bool rung_places(const std::vector<std::uint16_t>& words) {
  return words.size() >= 4 && words[0] != kRungArrives && words[0] != kRungHidden;
}

// `from` counts from zero in `base`, while the message counts from one. A new place replaces only
// the first four words (x, h, z, facing): {100, 0, 200, 0, 1024, 0} moved to x 164, h -10, z 168
// becomes {164, 65526, 168, 0, 1024, 0}.
EditResult<LadderRung> rung_from_edit(const RungEdit& edit, const std::vector<LadderRung>& base,
                                      const npc::ActorRecord& actor) {
  if (edit.from && *edit.from >= base.size()) {
    return edit_error("LADDER_FROM", "The ladder has no branch {}.", std::uint64_t{*edit.from} + 1);
  }
  if (!edit.from && !edit.body) return edit_error("LADDER_BODY", "A new branch needs a spot, or to hide the actor.");
  const std::vector<std::uint16_t> from_words = edit.from ? base[*edit.from].words : std::vector<std::uint16_t>{};
  const bool hidden = edit.body && std::holds_alternative<HiddenBody>(edit.body->value);
  // A chest may keep a hidden branch it already has, but neither a new branch nor a placing one
  // can become hidden.
  if (hidden && actor.is_chest() && (from_words.empty() || from_words.front() != kRungHidden)) {
    return edit_error("LADDER_CHEST", "A chest's hidden branch is its opened shape; it can't get a new one.");
  }
  LadderRung rung;
  rung.cond = edit.cond;
  if (!edit.body) {
    rung.words = from_words;
  } else if (hidden) {
    // Copied whole, so that words after the marker survive.
    rung.words = !from_words.empty() && from_words.front() == kRungHidden ? from_words
                                                                          : std::vector<std::uint16_t>{kRungHidden};
  } else {
    const auto& place = std::get<PlaceBody>(edit.body->value);
    rung.words = {static_cast<std::uint16_t>(place.x), static_cast<std::uint16_t>(place.h),
                  static_cast<std::uint16_t>(place.z), place.dir};
    // Only a source that places has a walk after its fourth word; otherwise a single 0 follows the
    // facing.
    if (rung_places(from_words)) {
      rung.words.insert(rung.words.end(), from_words.begin() + 4, from_words.end());
    } else {
      rung.words.push_back(0);
    }
  }
  if (edit.walk) {
    if (!rung_places(rung.words)) {
      return edit_error("WALK_STANDS", "Only a branch that places the actor can walk from its spot.");
    }
    // Drops the old walk, whether copied or just carried over, and keeps the spot.
    rung.words.resize(4);
    rung.words.insert(rung.words.end(), edit.walk->begin(), edit.walk->end());
    if (rung.words.back() != 0) rung.words.push_back(0);
  }
  // Only a newly given place is checked; words taken over from `base` pass as they are.
  if (edit.body && !hidden) {
    const auto& place = std::get<PlaceBody>(edit.body->value);
    if (!trigger::inside_chunk(place.x) || !trigger::inside_chunk(place.z)) {
      return edit_error("ACTOR_OUTSIDE", "({}, {}) is outside the chunk (−2048…2047).", place.x, place.z);
    }
    if (place.dir > 4095) return edit_error("PLACE_DIR", "Facing {} is out of range (0–4095).", place.dir);
  }
  return rung;
}

// Each `from` refers to `base`, not to the list being built, so branches can be reordered or
// repeated: 1 then 0 over {A, B} gives {B, A}. One bad edit fails the whole list.
EditResult<std::vector<LadderRung>> rungs_from_edits(const std::vector<RungEdit>& edits,
                                                     const std::vector<LadderRung>& base, const npc::ActorRecord& actor) {
  std::vector<LadderRung> out;
  for (const RungEdit& e : edits) {
    auto rung = rung_from_edit(e, base, actor);
    if (!rung) return std::unexpected(rung.error());
    out.push_back(std::move(*rung));
  }
  return out;
}

namespace {

std::unexpected<EditError> no_ladder_for_spot() {
  return edit_error("LADDER_OBJECT", "An examine spot has one position in every story state; it has no ladder to edit.");
}

// A retail actor's branch list into the ladders layer.
EditResult<void> edit_retail_ladder(ByteSpan retail, ByteSpan project, const npc::NpcPackHeader& rh,
                                    std::uint32_t slot, const std::vector<RungEdit>& edits, PackEdits& layers) {
  auto stripped = character::pack_without_added_characters(retail, project);
  if (!stripped) return std::unexpected(stripped.error());
  auto ph = door::pack_header(*stripped, door::Which::Project);
  if (!ph) return std::unexpected(ph.error());
  const npc::ActorRecord& actor = rh.actors[slot];
  // Read at the retail record's placement but from the project's bytes, which makes it the ladder
  // without a layer entry.
  const std::vector<LadderRung> held =
      placement::read_ladder_rungs(npc::npc_pack_d_section(*ph, *stripped), actor.placement, actor.look_kind());
  // An earlier edit of this slot is what `from` counts in.
  const auto edited = layers.ladders.find(slot);
  auto rungs = rungs_from_edits(edits, edited != layers.ladders.end() ? edited->second : held, actor);
  if (!rungs) return std::unexpected(rungs.error());
  if (auto checked = placement::check_ladder_edit(retail, slot, *rungs); !checked) return checked;
  if (layers.removed_actors.contains(slot)) {
    return edit_error("LADDER_REMOVED", "This actor was taken out of the game; put it back first.");
  }
  // Getting back to the held ladder drops the entry instead of storing a copy of it.
  if (*rungs == held) {
    layers.ladders.erase(slot);
  } else {
    layers.ladders[slot] = std::move(*rungs);
  }
  return {};
}

}  // namespace

// No `rungs` resets the ladder, whereas an empty list is still an edit. With 40 retail actors,
// slot 42 is added actor 2.
EditResult<PackRebuild> stage_ladder_edit(ByteSpan retail, ByteSpan project, std::uint32_t slot,
                                          const std::optional<std::vector<RungEdit>>& rungs) {
  auto layers = diff_pack_edits(retail, project);
  if (!layers) return std::unexpected(layers.error());
  auto rh = door::pack_header(retail, door::Which::Retail);
  if (!rh) return std::unexpected(rh.error());
  const std::uint64_t n = rh->actors.size();
  if (slot < n) {
    if (!rungs) {
      layers->ladders.erase(slot);
    } else if (auto edited = edit_retail_ladder(retail, project, *rh, slot, *rungs, *layers); !edited) {
      return std::unexpected(edited.error());
    }
  } else if (slot - n < layers->added_actors.size()) {
    npc::AddedActor& copy = layers->added_actors[slot - n];
    if (copy.spot) return no_ladder_for_spot();
    if (!rungs) {
      // Both are cleared, since either one alone makes ladder_edit_state report the actor.
      copy.rungs.clear();
      copy.hidden_otherwise = false;
    } else {
      // A source outside the retail actors falls back to a default record for the chest test and
      // the look kind.
      const npc::ActorRecord source = copy.source < n ? rh->actors[copy.source] : npc::ActorRecord{};
      auto list = rungs_from_edits(*rungs, placement::added_actor_rungs(copy), source);
      if (!list) return std::unexpected(list.error());
      auto applied = placement::apply_added_actor_ladder(copy, *list, source.look_kind());
      if (!applied) return std::unexpected(applied.error());
      // `copy` refers into the layers, so the rebuild below sees the new ladder.
      copy = std::move(*applied);
    }
  } else {
    return edit_error("ACTOR_UNKNOWN", "The pack has no actor {}.", slot);
  }
  return rebuild_pack_text_section(retail, project, *layers);
}

// Answers with the slot numbers stage_ladder_edit takes: retail actors first, then added ones
// counted on from the retail total.
EditResult<std::vector<std::uint32_t>> ladder_edit_state(ByteSpan retail, ByteSpan project) {
  auto layers = diff_pack_edits(retail, project);
  if (!layers) return std::unexpected(layers.error());
  auto rh = door::pack_header(retail, door::Which::Retail);
  if (!rh) return std::unexpected(rh.error());
  std::vector<std::uint32_t> out;
  for (const auto& [slot, rungs] : layers->ladders) out.push_back(slot);
  for (std::size_t i = 0; i < layers->added_actors.size(); ++i) {
    const npc::AddedActor& a = layers->added_actors[i];
    if (!a.rungs.empty() || a.hidden_otherwise) out.push_back(static_cast<std::uint32_t>(rh->actors.size() + i));
  }
  return out;
}

}  // namespace tw::core::edit::text
