/*
 * Reads the actors an edit added to a pack back out of its bytes, compares them with the expected
 * ones, and checks a wanted list against the pack's limits. Added actors are the records after the
 * retail ones, so the retail header's actor count tells the two apart. Reading walks each record's
 * placement data word by word, and whatever doesn't fit the expected layout is refused. The budget
 * and the check share one character count, so both count taken-out retail characters in the same
 * way.
 */
#include "tw-core/edit/placement/added_actors.hpp"

#include <algorithm>

#include "tw-core/edit/door/packs.hpp"
#include "tw-core/script/decoder.hpp"

namespace tw::core::edit::placement {

namespace {

using door::Which;

// The single refusal for the whole read: the reader doesn't say which part failed to match, only
// that the slot can't be taken as an added actor.
std::unexpected<EditError> changed(std::uint32_t slot) {
  return edit_error("ACTOR_CHANGED", "Actor {} isn't one the editor added. Revert the pack.", slot);
}

// The look bytes a hidden copy gets: no model, no pose set, no shadow, look 0.
constexpr std::uint32_t kHiddenLook = 0x0000FFFF;

}  // namespace

// Packs the top half of b into the low 16 bits and the low half of d into the high 16, so looks
// compare as one number. With b = 0xFFFF1234 and d = 0x00050000 the word is 0x0000FFFF, which
// equals kHiddenLook.
std::uint32_t record_look_word(const npc::ActorRecord& record) {
  return (record.b >> 16) | ((record.d & 0xFFFF) << 16);
}

// After the rungs the data holds, in order: an optional kAbsentWord, four words for x, h, z and
// facing, a walk if the actor isn't hidden otherwise, the tag, the source word and an optional
// note. The reads must keep this order, because each one moves the shared position p.
EditResult<AddedActor> read_added_actor(const npc::NpcPackHeader& project, ByteSpan project_bytes, std::uint32_t slot,
                                        std::span<const std::uint32_t> character_looks,
                                        const AddedProgramReader& read_program) {
  if (slot >= project.actors.size()) return changed(slot);
  const ByteSpan dsec = npc::npc_pack_d_section(project, project_bytes);
  const npc::ActorRecord& rec = project.actors[slot];
  auto head = parse_added_placement(dsec, rec.placement);
  if (!head) return changed(slot);
  AddedActor a;
  a.rungs = std::move(head->rungs);
  std::uint64_t p = head->last + 2;
  // Gives the next 16-bit word and moves p past it, or nothing once fewer than two bytes of the
  // section remain.
  auto word = [&]() -> std::optional<std::uint16_t> {
    if (p + 2 > dsec.size()) return std::nullopt;
    const std::uint16_t w = load_u16le(dsec.data() + p);
    p += 2;
    return w;
  };
  auto first = word();
  if (!first) return changed(slot);
  a.hidden_otherwise = *first == kAbsentWord;
  std::uint16_t spot[4];
  spot[0] = *first;
  // The first word is either the absent marker or already x. After a marker all four words are
  // still to be read, so the loop starts at 0 and overwrites spot[0]; otherwise it starts at 1 and
  // keeps it.
  for (int i = a.hidden_otherwise ? 0 : 1; i < 4; ++i) {
    auto w = word();
    if (!w) return changed(slot);
    spot[i] = *w;
  }
  a.x = static_cast<std::int16_t>(spot[0]);
  a.h = static_cast<std::int16_t>(spot[1]);
  a.z = static_cast<std::int16_t>(spot[2]);
  a.dir = spot[3];
  if (!a.hidden_otherwise) {
    for (;;) {
      auto w = word();
      // The length test comes before the push, so a walk may hold exactly kMaxWalkWords words with
      // its end word among them. It also bounds the loop on data that has no end word.
      if (!w || a.walk.size() == kMaxWalkWords) return changed(slot);
      a.walk.push_back(*w);
      if (is_walk_end(*w)) break;
    }
    // A walk of the lone word 0 is stored as empty, the form the rest of this code takes to mean
    // that the actor has no walk.
    if (a.walk == std::vector<std::uint16_t>{0}) a.walk.clear();
  }
  auto tag = word();
  auto source = word();
  if (!tag || *tag != kAddedTag || !source) return changed(slot);
  // The low 15 bits are the source slot and the top bit says that a note follows: 0x8005 means
  // source 5 with one more word to read.
  a.source = *source & 0x7FFF;
  if (*source & 0x8000) {
    auto note = word();
    if (!note) return changed(slot);
    a.note = *note;
  }

  a.chunk = rec.home();
  a.spot = rec.is_examine_spot();
  a.smoke = a.spot && rec.look_kind() == 5;
  // A source slot past the table leaves src null, and the look comparison below is then skipped.
  const npc::ActorRecord* src = a.source < project.actors.size() ? &project.actors[a.source] : nullptr;
  const std::uint32_t look = record_look_word(rec);
  if (!a.spot && src) {
    // The hidden look is tested before the comparison with the source, so a copy of an actor that
    // itself has this look also reads as hidden. The mismatch check allows for that.
    if (look == kHiddenLook) {
      a.hidden = true;
    } else if (look != record_look_word(*src)) {
      // The character is the position of the look in character_looks, the first one if it occurs
      // twice. A look that is neither the source's nor in the list is refused.
      auto c = std::ranges::find(character_looks, look);
      if (c == character_looks.end()) return changed(slot);
      a.character = static_cast<std::uint16_t>(c - character_looks.begin());
    }
  }
  // A script entry equal to the source's means the program is shared, and none is read. A spot
  // with source 0 copies no actor, so its program is read whatever its entry; so is that of a spot
  // whose source slot is past the table.
  if ((src ? rec.script != src->script : a.spot) || (a.spot && a.source == 0)) {
    auto program = read_program(dsec, rec.script);
    if (!program) return changed(slot);
    a.program = std::move(*program);
  }
  return a;
}

// Compares by position, so both lists must be in the same order. Programs are compared only by
// whether there is one, and notes aren't compared.
bool added_actors_mismatch(const std::vector<AddedActor>& read, const std::vector<AddedActor>& expected,
                           const npc::NpcPackHeader& retail) {
  if (read.size() != expected.size()) return true;
  for (std::size_t i = 0; i < read.size(); ++i) {
    const AddedActor& r = read[i];
    const AddedActor& e = expected[i];
    const npc::ActorRecord* src = e.source < retail.actors.size() ? &retail.actors[e.source] : nullptr;
    // A copy wearing a character shows it, whatever its source looks like.
    const bool hidden = !e.spot && (e.hidden || (!e.character && src && record_look_word(*src) == kHiddenLook));
    // The local hidden stands in for e.hidden here because the reader also reports a look
    // inherited from a hidden source.
    if (r.source != e.source || r.chunk != e.chunk || r.x != e.x || r.h != e.h || r.z != e.z || r.dir != e.dir ||
        r.spot != e.spot || r.smoke != e.smoke || r.program.has_value() != e.program.has_value() ||
        r.rungs != e.rungs || r.walk != e.walk || r.hidden_otherwise != e.hidden_otherwise ||
        r.character != e.character || r.hidden != hidden) {
      return true;
    }
  }
  return false;
}

EditResult<std::vector<AddedActor>> list_added_actors(ByteSpan retail, ByteSpan project,
                                                      std::span<const std::uint32_t> character_looks,
                                                      const AddedProgramReader& read_program) {
  auto rh = door::pack_header(retail, Which::Retail);
  if (!rh) return std::unexpected(rh.error());
  auto ph = door::pack_header(project, Which::Project);
  if (!ph) return std::unexpected(ph.error());
  const std::uint32_t threshold = rh->d_span;
  // Used when the caller passes an empty reader. A program that doesn't decode gives nullopt,
  // which the reader turns into ACTOR_CHANGED.
  const AddedProgramReader decoded = [threshold](ByteSpan dsec, std::uint32_t entry) -> std::optional<script::Statements> {
    auto instrs = script::decode_program(dsec, entry);
    if (!instrs) return std::nullopt;
    return script::program_tree_from_instructions(*instrs, dsec, threshold);
  };
  std::vector<AddedActor> out;
  // With 20 retail records and 23 in the project, slots 20 to 22 are read. A project with no extra
  // records gives an empty list, and the first slot that fails ends the whole listing.
  for (auto slot = static_cast<std::uint32_t>(rh->actors.size()); slot < ph->actors.size(); ++slot) {
    auto a = read_added_actor(*ph, project, slot, character_looks, read_program ? read_program : decoded);
    if (!a) return std::unexpected(a.error());
    out.push_back(std::move(*a));
  }
  return out;
}

// Every retail character counts, taken out or not, since this function isn't told about removals.
// Examine spots don't count.
std::uint32_t character_count(const npc::NpcPackHeader& retail, const std::vector<AddedActor>& actors) {
  const auto retail_chars = std::ranges::count_if(retail.actors, [](const auto& r) { return !r.is_examine_spot(); });
  const auto added_chars = std::ranges::count_if(actors, [](const AddedActor& a) { return !a.spot; });
  return static_cast<std::uint32_t>(retail_chars + added_chars);
}

EditResult<CharacterBudget> pack_character_budget(ByteSpan retail, const std::vector<AddedActor>& added,
                                                  const std::set<std::uint32_t>& removed, std::uint32_t room) {
  auto rh = door::pack_header(retail, Which::Retail);
  if (!rh) return std::unexpected(rh.error());
  CharacterBudget b;
  b.characters = character_count(*rh, added);
  // Only slots of retail characters count here; removed examine spots and slots past the retail
  // table are left out.
  b.taken_out = static_cast<std::uint64_t>(std::ranges::count_if(
      removed, [&](std::uint32_t s) { return s < rh->actors.size() && !rh->actors[s].is_examine_spot(); }));
  b.spots = static_cast<std::uint64_t>(std::ranges::count_if(added, [](const AddedActor& a) { return a.spot; }));
  b.added = added.size() - b.spots;
  // Clamped because the subtraction is unsigned: room 5 with 3 added leaves 2, and with 6 added
  // leaves 0 rather than a huge number.
  b.records_left = room > added.size() ? room - added.size() : 0;
  // A new character needs both a free record and a free character slot, so the smaller number
  // wins: 4 records and 2 slots leave 2.
  b.characters_left = std::min(b.records_left, b.limit > b.characters ? b.limit - b.characters : 0);
  return b;
}

// Returns the first problem found. Each actor is checked on its own first, then the totals for the
// whole list.
EditResult<void> check_added_actors(ByteSpan retail, const std::vector<AddedActor>& actors, std::uint32_t room) {
  auto rh = door::pack_header(retail, Which::Retail);
  if (!rh) return std::unexpected(rh.error());
  const auto& records = rh->actors;
  auto party = [] { return edit_error("ACTOR_PARTY", "The Knight and the Baby can't be copied."); };
  for (const AddedActor& a : actors) {
    // Has to precede the indexing of records below.
    if (a.source >= records.size()) return edit_error("ACTOR_UNKNOWN", "The pack has no actor {}.", a.source);
    const npc::ActorRecord& src = records[a.source];
    if (a.spot) {
      if (a.hidden || a.character) {
        return edit_error("SPOT_LOOKS", "An examine spot has no model, so it can't be hidden or look like a character.");
      }
      // For an examine spot, source 0 means that nothing is copied, so it is allowed as long as a
      // program comes with it; slot 1 is still refused.
      if (a.source == 0 && !a.program) {
        return edit_error("SPOT_NO_PROGRAM", "This examine spot copies no actor, so it needs a program of its own.");
      }
      if (a.source == 1) return party();
    } else {
      if (a.source < 2) return party();
      if (src.is_examine_spot()) {
        return edit_error("ACTOR_OBJECT",
                          "Actor {} is an examine spot (type 4/5), which has no placement ladder to copy; add it as an "
                          "examine spot.",
                          a.source);
      }
    }
    if (a.x < -2048 || a.x > 2047 || a.z < -2048 || a.z > 2047) {
      return edit_error("ACTOR_OUTSIDE", "({}, {}) is outside the chunk (−2048…2047).", a.x, a.z);
    }
    if (a.spot && (!a.rungs.empty() || a.hidden_otherwise)) {
      return edit_error("LADDER_OBJECT", "An examine spot has one position in every story state; it has no ladder to edit.");
    }
    if (!a.spot && a.hidden_otherwise && src.is_chest()) {
      return edit_error("LADDER_CHEST", "A chest's hidden branch is its opened shape; a copy of one can't be hidden otherwise.");
    }
    // The rungs leave out the ladder's final branch, which is why the limit here is one below
    // kMaxRungs.
    if (a.rungs.size() > kMaxRungs - 1) return edit_error("LADDER_RUNGS", "A ladder has 1 to {} branches.", kMaxRungs);
    for (std::size_t i = 0; i < a.rungs.size(); ++i) {
      if (auto ok = check_ladder_rung(i, a.rungs[i], false); !ok) return std::unexpected(ok.error());
    }
    if (!a.walk.empty()) {
      if (a.spot || a.hidden_otherwise) {
        return edit_error("WALK_STANDS",
                          "Only a copy that stands at its spot can walk from it; an examine spot or a copy hidden "
                          "otherwise can't.");
      }
      if (auto ok = walk_word_error(a.walk); !ok) return std::unexpected(ok.error());
    }
    if (a.dir > 4095) return edit_error("PLACE_DIR", "Facing {} is out of range (0–4095).", a.dir);
  }
  if (actors.size() > room) {
    return edit_error("ACTOR_ROOM",
                      "This pack has room for {} added actor{} (16 bytes each, where its trigger table 2 was).", room,
                      room == 1 ? "" : "s");
  }
  // Exactly kMaxCharacters still passes. Examine spots use up room in the check above but nothing
  // here.
  if (const std::uint32_t count = character_count(*rh, actors); count > kMaxCharacters) {
    return edit_error("ACTOR_SLOTS",
                      "A pack can have {} characters (actors that aren't examine spots), taken-out retail ones "
                      "included; this would make {}. Use a pack with fewer retail actors, or add an examine spot (no "
                      "character slot).",
                      kMaxCharacters, count);
  }
  return {};
}

}  // namespace tw::core::edit::placement
