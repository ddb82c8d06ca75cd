/*
 * Writes the small programs of an interior's people and doors as source text, and adds or removes
 * the actors that run them. Both pack functions take the same path: read the project's pack as
 * edits over the retail pack, change the added actors and talk records in memory, put the talk
 * records in order, and rebuild once. The tag stored as an actor's note ties the two together,
 * since removal finds its actors by nothing else.
 */
#include "tw-core/edit/life/life_scripts.hpp"

#include <algorithm>
#include <vector>

#include <fmt/format.h>

#include "tw-core/edit/door/packs.hpp"
#include "tw-core/edit/door/table2.hpp"
#include "tw-core/edit/scene/project_scenes.hpp"
#include "tw-core/edit/script/program_edits.hpp"
#include "tw-core/edit/text/pack_edits.hpp"
#include "tw-core/npc/pack_header.hpp"
#include "tw-core/script/parser.hpp"
#include "tw-core/script/printer.hpp"

namespace tw::core::edit::life {

namespace {

std::string_view trimmed(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace

// The walk block is left open and closed by whichever branch follows, so both forms share one
// tail. The flag is tested first and the item branch sets it, so once the key has been used the
// flag alone opens the door. Flag 0x4A is written as 0x04A.
std::string locked_door_script_source(std::uint16_t flag, std::uint16_t key_kind, std::uint16_t item,
                                      const WalkTarget& to) {
  const std::string walk = fmt::format("walk to({} {} {} {})", to.x, to.h, to.z, to.dir);
  std::string out = fmt::format("if flag(0x{:03X}) {{\n  {}\n", flag, walk);
  if (key_kind == kKeyItem) {
    out += fmt::format("}} else if item({}) {{\n  set 0x{:03X}\n  ret2 {}\n  say \"You unlock the door.\"\n  {}\n", item,
                       flag, item, walk);
  }
  out += "} else {\n  say \"It's locked.\"\n  knight_away\n}\n";
  return out;
}

std::string resident_script_source(std::string_view name, std::string_view line) {
  const std::string_view shown = trimmed(name);
  if (shown.empty()) return "face_knight\nsay " + script::quote_script_string(line) + "\n";
  return "face_knight\nspeaker " + script::quote_script_string(shown) + "\nsay " + script::quote_script_string(line) +
         "\nno_speaker\n";
}

EditResult<std::string> locked_door_message_script(std::string_view speaker, std::string_view message) {
  std::string line;
  line.reserve(message.size());
  for (const char c : message) {
    // As a signed char, a byte from 0x80 up would be negative and fall under 0x20, so UTF-8 text
    // would be refused. A carriage return is a control character here, so a message with CR LF
    // line ends fails with 0x0D.
    const auto u = static_cast<unsigned char>(c);
    if (c == '\n') {
      line += "{nl}";
    } else if (u < 0x20 || u == 0x7F) {
      return edit_error("TEXT_CHARS", "The lock's message holds a control character (0x{:02X}); only line breaks can go in it.",
                        u);
    } else {
      line.push_back(c);
    }
  }
  return resident_script_source(speaker, line);
}

EditResult<script::Statements> parse_life_script(std::string_view source, std::string_view name) {
  script::ParseResult parsed = script::parse_script_text(source);
  // Diagnostics of any other level don't stop the program from being used.
  const auto error = std::ranges::find(parsed.diagnostics, script::Severity::Error, &script::ScriptDiagnostic::level);
  if (error != parsed.diagnostics.end()) {
    return edit_error("LIFE_SCRIPT", "{}'s program doesn't parse: {}", name, error->message);
  }
  return std::move(parsed.program);
}

std::optional<std::uint32_t> find_dressable_actor(ByteSpan pack) {
  const auto header = npc::parse_npc_pack_header(pack);
  if (!header) return std::nullopt;
  for (const npc::ActorRecord& a : header->actors) {
    if (a.slot < 2 || a.is_examine_spot() || (a.d & 0xFF00u) != 0 || a.script == 0) continue;
    // Both conditions are needed: with d = 0x0001 the same placement would pass.
    if ((a.d & 0xFFFFu) == 0 && a.placement >= 0xFFFF0000u) continue;
    return a.slot;
  }
  return std::nullopt;
}

EditResult<AddedInside> add_inside_actors(ByteSpan retail, ByteSpan project, std::uint16_t tag,
                                          const std::vector<InsideActor>& actors,
                                          const std::vector<std::uint32_t>& new_areas,
                                          const engine::EngineProfile& profile) {
  auto read = scene::read_pack_layers(retail, project);
  if (!read) return std::unexpected(read.error());
  const npc::NpcPackHeader* rh = &read->retail;
  const npc::NpcPackHeader* ph = &read->project;
  text::PackEdits* layers = &read->edits;

  auto& added = layers->added_actors;
  auto& characters = layers->characters;
  std::uint16_t number = scene::next_actor_number(*ph);
  std::vector<std::pair<std::uint32_t, std::string>> programs;  // slot, source, checked once rebuilt
  AddedInside out;
  for (const InsideActor& actor : actors) {
    // Taken before the push, so it is the slot this actor is about to get: five retail actors and
    // two already added give 7.
    const auto slot = static_cast<std::uint32_t>(rh->actors.size() + added.size());
    if (const auto* r = std::get_if<InsideResident>(&actor)) {
      std::optional<std::uint16_t> look;
      if (r->character) {
        // The same character only: another of the same label is one of its own.
        auto same = std::ranges::find(characters, *r->character);
        if (same == characters.end()) same = characters.insert(characters.end(), *r->character);
        // An index is stored, not the iterator, because a later insert can move the list.
        look = static_cast<std::uint16_t>(same - characters.begin());
      }
      std::string source = resident_script_source(r->name, r->line);
      auto program = parse_life_script(source, r->name.empty() ? std::string_view("A resident") : r->name);
      if (!program) return std::unexpected(program.error());
      added.push_back({.walk = r->walk, .program = std::move(*program), .character = look, .note = tag,
                       .source = r->source, .chunk = r->chunk, .x = r->x, .h = r->h, .z = r->z, .dir = r->dir});
      programs.emplace_back(slot, std::move(source));
      // Residents and locks use up a number and smoke doesn't, so number and slot drift apart:
      // after five people, a resident, smoke, a resident and a lock get slots 5 to 8, but the
      // lock's number is 7.
      ++number;
    } else if (const auto* s = std::get_if<InsideSmoke>(&actor)) {
      added.push_back({.program = script::Statements{}, .note = tag, .source = 0, .chunk = s->chunk, .x = s->x,
                       .h = s->h, .z = s->z, .spot = true, .smoke = true});
    } else {
      const auto& lock = std::get<InsideLock>(actor);
      // Looked up for a lock alone, so a pack without such an actor can still take residents and
      // smoke.
      const auto source = scene::director_source(*rh);
      if (!source) return edit_error("LOCK_NO_SOURCE", "This pack has no actor a locked door's director can copy.");
      auto program = parse_life_script(lock.script, "A locked door");
      if (!program) return std::unexpected(program.error());
      added.push_back({.program = std::move(*program), .note = tag, .source = *source, .chunk = lock.chunk,
                       .x = lock.x, .h = lock.h, .z = lock.z, .hidden = true});
      // The talk record must carry this director's number, so it is built before the count goes
      // up.
      layers->doors.push_back(scene::scene_talk_record(lock.chunk, lock.x, lock.z, number, 0));
      programs.emplace_back(slot, lock.script);
      ++number;
    }
    out.slots.push_back(slot);
  }
  auto ordered = door::expected_door_records(retail, layers->doors);
  if (!ordered) return std::unexpected(ordered.error());
  layers->doors = std::move(*ordered);
  auto rebuilt = text::rebuild_pack_text_section(retail, project, *layers);
  if (!rebuilt) return std::unexpected(rebuilt.error());
  // Parsing can't tell whether what a program names exists, so each one is staged on the rebuilt
  // pack, where its slot is real: a warp to area 9000 parses but fails here. Only the diagnostics
  // of the staging are used; the pack returned is the rebuilt one.
  for (const auto& [slot, source] : programs) {
    auto checked = script_edit::stage_script_text(retail, rebuilt->bytes, slot, source, new_areas, profile);
    if (!checked) return std::unexpected(checked.error());
    const auto& diags = checked->check.diagnostics;
    const auto error = std::ranges::find(diags, script::Severity::Error, &script::ScriptDiagnostic::level);
    if (error != diags.end()) return edit_error("LIFE_SCRIPT", "Actor {}'s program: {}", slot, error->message);
  }
  out.pack = std::move(rebuilt->bytes);
  return out;
}

EditResult<std::optional<Bytes>> remove_inside_actors(ByteSpan retail, ByteSpan project, std::uint16_t tag) {
  auto read = scene::read_pack_layers(retail, project);
  if (!read) return std::unexpected(read.error());
  const npc::NpcPackHeader* rh = &read->retail;
  const npc::NpcPackHeader* ph = &read->project;
  text::PackEdits* layers = &read->edits;

  auto& added = layers->added_actors;
  std::vector<std::size_t> positions;
  for (std::size_t p = 0; p < added.size(); ++p) {
    if (added[p].note == tag) positions.push_back(p);
  }
  // No match is a success without a pack, so the caller can tell it from a failure.
  if (positions.empty()) return std::optional<Bytes>{};
  // Dropping actors renumbers the talk records of later ones, so it comes before the ordering. The
  // characters the dropped actors wore stay in the layers.
  scene::drop_added_actors(rh->actors.size(), *ph, *layers, positions);
  auto& doors = layers->doors;
  auto ordered = door::expected_door_records(retail, doors);
  if (!ordered) return std::unexpected(ordered.error());
  doors = std::move(*ordered);
  auto rebuilt = text::rebuild_pack_text_section(retail, project, *layers);
  if (!rebuilt) return std::unexpected(rebuilt.error());
  return std::optional<Bytes>(std::move(rebuilt->bytes));
}

}  // namespace tw::core::edit::life
