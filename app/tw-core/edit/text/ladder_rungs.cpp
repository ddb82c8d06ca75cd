#include "tw-core/edit/text/ladder_rungs.hpp"

#include "tw-core/trigger/ladder.hpp"
#include "tw-core/trigger/trigger_table.hpp"

namespace tw::core::edit::text {

namespace {
constexpr auto kRungHidden = static_cast<std::uint16_t>(trigger::kRungAbsent);
constexpr auto kRungArrives = static_cast<std::uint16_t>(trigger::kRungArrival);
}  // namespace

bool rung_places(const std::vector<std::uint16_t>& words) {
  return words.size() >= 4 && words[0] != kRungArrives && words[0] != kRungHidden;
}

EditResult<LadderRung> rung_from_edit(const RungEdit& edit, const std::vector<LadderRung>& base,
                                      const npc::ActorRecord& actor) {
  if (edit.from && *edit.from >= base.size()) {
    return edit_error("LADDER_FROM", "The ladder has no branch {}.", std::uint64_t{*edit.from} + 1);
  }
  if (!edit.from && !edit.body) return edit_error("LADDER_BODY", "A new branch needs a spot, or to hide the actor.");
  const std::vector<std::uint16_t> from_words = edit.from ? base[*edit.from].words : std::vector<std::uint16_t>{};
  const bool hidden = edit.body && std::holds_alternative<HiddenBody>(edit.body->value);
  if (hidden && actor.is_chest() && (from_words.empty() || from_words.front() != kRungHidden)) {
    return edit_error("LADDER_CHEST", "A chest's hidden branch is its opened shape; it can't get a new one.");
  }
  LadderRung rung;
  rung.cond = edit.cond;
  if (!edit.body) {
    rung.words = from_words;
  } else if (hidden) {
    rung.words = !from_words.empty() && from_words.front() == kRungHidden ? from_words
                                                                          : std::vector<std::uint16_t>{kRungHidden};
  } else {
    const auto& place = std::get<PlaceBody>(edit.body->value);
    rung.words = {static_cast<std::uint16_t>(place.x), static_cast<std::uint16_t>(place.h),
                  static_cast<std::uint16_t>(place.z), place.dir};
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
    rung.words.resize(4);
    rung.words.insert(rung.words.end(), edit.walk->begin(), edit.walk->end());
    if (rung.words.back() != 0) rung.words.push_back(0);
  }
  if (edit.body && !hidden) {
    const auto& place = std::get<PlaceBody>(edit.body->value);
    if (!trigger::inside_chunk(place.x) || !trigger::inside_chunk(place.z)) {
      return edit_error("ACTOR_OUTSIDE", "({}, {}) is outside the chunk (−2048…2047).", place.x, place.z);
    }
    if (place.dir > 4095) return edit_error("PLACE_DIR", "Facing {} is out of range (0–4095).", place.dir);
  }
  return rung;
}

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

}  // namespace tw::core::edit::text
