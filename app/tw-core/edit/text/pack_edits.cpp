/*
 * Splits a project's pack into layers of edits against retail, and builds a pack again from retail
 * and such layers. diff_pack_edits reads the layers, rebuild_pack_text_section writes them, and
 * the staging functions change one layer between the two and leave the rest as read. The rebuild
 * resets the edited areas to retail, collects moved and new data in one block appended to the D
 * section, and points operands and actor records at it. It then reads the result back and returns
 * an error if an edit doesn't come out as given.
 */
#include "tw-core/edit/text/pack_edits.hpp"

#include <algorithm>
#include <array>

#include "tw-core/edit/door/packs.hpp"
#include "tw-core/edit/door/record_map.hpp"
#include "tw-core/edit/door/table2.hpp"
#include "tw-core/edit/placement/added_actors.hpp"
#include "tw-core/edit/placement/placement_edits.hpp"
#include "tw-core/edit/placement/removals.hpp"
#include "tw-core/edit/text/pack_text.hpp"
#include "tw-core/text/game_text.hpp"
#include "tw-core/edit/text/program_layer.hpp"
#include "tw-core/npc/views/pack_views.hpp"
#include "tw-core/text/markup.hpp"
#include "tw-core/trigger/trigger_table.hpp"

namespace tw::core::edit::text {

namespace {

using door::Which;

std::unexpected<EditError> lost_header() { return edit_error("NPC_BAD_HEADER", "The pack lost its header."); }
std::unexpected<EditError> no_table1() {
  return edit_error("TRIGGER_NO_TABLE", "The retail pack's trigger table 1 doesn't parse.");
}

// Copies to the same offset it reads from. A range that doesn't fit in both buffers is skipped
// whole, without an error.
void copy_from(Bytes& out, ByteSpan src, std::uint64_t at, std::uint64_t n) {
  if (at + n > src.size() || at + n > out.size()) return;
  std::copy_n(src.begin() + static_cast<std::ptrdiff_t>(at), n, out.begin() + static_cast<std::ptrdiff_t>(at));
}

// The length of trigger table 2 when it starts right where table 1 (of
// `t1` bytes) ends, else 0.
EditResult<std::uint32_t> table2_span_after(const npc::NpcPackHeader& h, ByteSpan dsec, std::uint64_t t1) {
  // D opens with a 4-byte actor count, 16 bytes for each actor and the 2-byte pass1, then table 1.
  // With 3 actors table 1 starts at 4 + 48 + 2 = 54.
  const std::uint64_t t1_at = 16 * h.actors.size() + 6;
  const auto pass1 = static_cast<std::int16_t>(h.pass1);
  // pass1 is read as signed, so 0 and values from 0x8000 up mean there is no table 2.
  if (pass1 < 1) return 0u;
  // Table 2 must parse even when it lies elsewhere and the answer is going to be 0.
  auto t2 = trigger::trigger_table_size(dsec, static_cast<std::uint64_t>(pass1));
  if (!t2) return edit_error("TRIGGER_NO_TABLE", "The retail pack's trigger table 2 doesn't parse.");
  return t1_at + t1 == static_cast<std::uint64_t>(pass1) ? static_cast<std::uint32_t>(*t2) : 0u;
}

}  // namespace

// Fails with TEXT_VERIFY unless the lines that differ from retail afterwards are exactly the ones
// in `text`.
EditResult<TextRebuild> pack_with_text_edits(ByteSpan retail, ByteSpan project,
                                             const std::map<std::uint32_t, std::string>& text) {
  auto layers = diff_pack_edits(retail, project);
  if (!layers) return std::unexpected(layers.error());
  // Replaces the whole text layer: a line the project had edited and `text` leaves out goes back
  // to retail.
  layers->text = text;
  auto rebuilt = rebuild_pack_text_section(retail, project, *layers);
  if (!rebuilt) return std::unexpected(rebuilt.error());

  // The lines the new pack shows against retail must be exactly those sent.
  auto retail_header = npc::parse_npc_pack_header(retail);
  if (!retail_header) return lost_header();
  const ByteSpan rdsec = npc::npc_pack_d_section(*retail_header, retail);
  std::map<std::uint32_t, std::string> want;
  for (const auto& [off, markup] : text) {
    auto bytes = core::text::encode_game_text(markup);
    if (!bytes) return std::unexpected(bytes.error());
    // A line sent with its retail text doesn't show up as a change, so it must not be expected as
    // one.
    if (std::ranges::equal(*bytes, core::text::game_text_length(rdsec, off))) continue;
    // Decoding the encoded bytes gives the spelling the reader will produce, so two markups for
    // the same bytes don't count as a mismatch.
    want[off] = core::text::decode_game_text_at(*bytes, 0);
  }
  auto back = pack_text_changes(retail, rebuilt->bytes, character::pack_without_added_characters);
  if (!back) return std::unexpected(back.error());
  std::map<std::uint32_t, std::string> got = text_layer(*back);
  if (got != want) {
    auto differs = [&](const auto& a, const auto& b) {
      for (const auto& [off, markup] : a) {
        auto it = b.find(off);
        if (it == b.end() || it->second != markup) return std::optional<std::uint32_t>(off);
      }
      return std::optional<std::uint32_t>();
    };
    // Looks first for a sent line that reads back wrong or not at all, then for a line that
    // changed without being sent.
    const std::uint32_t off = differs(want, got).value_or(differs(got, want).value_or(0));
    return edit_error("TEXT_VERIFY", "After the edit, D+0x{:04X} doesn't read back the text that was sent.", off);
  }
  return TextRebuild{std::move(*rebuilt), std::move(*back)};
}

bool PackEdits::empty() const {
  return doors.empty() && added_actors.empty() && characters.empty() && text.empty() && scripts.empty() &&
         removed_actors.empty() && hidden_smoke.empty() && freed == npc::FreedBlocks{} && ladders.empty();
}

// Added characters come off first and all other layers are read from the stripped pack. The text
// changes come next, because the script diff and the reading of added actors' own programs both
// use them.
EditResult<PackEdits> diff_pack_edits(ByteSpan retail, ByteSpan project) {
  PackEdits e;
  auto chars = character::diff_pack_characters(retail, project);
  if (!chars) return std::unexpected(chars.error());
  e.characters = std::move(chars->characters);
  e.freed = std::move(chars->freed);
  // From here on `project` is not read again; offsets refer to the pack without its added
  // characters.
  const Bytes stripped = std::move(chars->base);
  auto lines = pack_text_changes(retail, stripped, door::pack_as_is);
  if (!lines) return std::unexpected(lines.error());
  e.text = text_layer(*lines);
  auto scripts = diff_script_edits(retail, stripped, *lines);
  if (!scripts) return std::unexpected(scripts.error());
  e.scripts = std::move(*scripts);
  auto doors = door::diff_door_edits(retail, stripped);
  if (!doors) return std::unexpected(doors.error());
  e.doors = std::move(*doors);
  auto looks = character::added_character_looks(retail, e.characters);
  if (!looks) return std::unexpected(looks.error());
  auto rh = door::pack_header(retail, Which::Retail);
  if (!rh) return std::unexpected(rh.error());
  const MovedLineMaps maps = moved_line_maps(*lines, rh->d_span);
  // Gives no statements for a program that doesn't decode. It holds `maps` by reference, so it can
  // only be used while this call runs.
  const placement::AddedProgramReader own_program = [&maps](ByteSpan dsec,
                                                            std::uint32_t entry) -> std::optional<script::Statements> {
    auto instrs = script::decode_program(dsec, entry);
    if (!instrs) return std::nullopt;
    return statements_from_instructions(*instrs, dsec, maps);
  };
  auto added = placement::list_added_actors(retail, stripped, *looks, own_program);
  if (!added) return std::unexpected(added.error());
  e.added_actors = std::move(*added);
  auto removed = placement::diff_removed_actors(retail, stripped);
  if (!removed) return std::unexpected(removed.error());
  e.removed_actors = std::move(*removed);
  auto hidden = placement::diff_hidden_smoke(retail, stripped);
  if (!hidden) return std::unexpected(hidden.error());
  e.hidden_smoke = std::move(*hidden);
  auto ladders = placement::diff_ladder_edits(retail, stripped);
  if (!ladders) return std::unexpected(ladders.error());
  e.ladders = std::move(*ladders);
  return e;
}

// Gives 0 when table 2 is absent or doesn't directly follow table 1, and an error when either
// table doesn't parse.
EditResult<std::uint32_t> trigger_table2_span(ByteSpan pack) {
  auto h = door::pack_header(pack, Which::Retail);
  if (!h) return std::unexpected(h.error());
  const ByteSpan dsec = npc::npc_pack_d_section(*h, pack);
  auto t1 = trigger::trigger_table_size(dsec, 16 * h->actors.size() + 6);
  if (!t1) return no_table1();
  return table2_span_after(*h, dsec, *t1);
}

// Each added actor's 16-byte record pushes table 1 that far into the old table 2, so the room is
// table 2's length in whole records: 50 bytes give 3.
EditResult<std::uint32_t> added_record_room(ByteSpan pack) {
  auto span = trigger_table2_span(pack);
  if (!span) return std::unexpected(span.error());
  return *span / 16;
}

// The room comes from retail alone, while the added and removed actors are those the project has
// now.
EditResult<placement::CharacterBudget> pack_roster(ByteSpan retail, ByteSpan project) {
  auto room = added_record_room(retail);
  if (!room) return std::unexpected(room.error());
  auto layers = diff_pack_edits(retail, project);
  if (!layers) return std::unexpected(layers.error());
  return placement::pack_character_budget(retail, layers->added_actors, layers->removed_actors, *room);
}

// Works in a fixed order: check the edits, reset `out` to retail where edits can land, append to
// `grown`, splice `grown` in at the end of D, set the file size, read back, and add characters
// last. The checks after the splice rely on the offsets handed out before it.
EditResult<PackRebuild> rebuild_pack_text_section(ByteSpan retail, ByteSpan project, const PackEdits& edits) {
  auto looks = character::added_character_looks(retail, edits.characters);
  if (!looks) return std::unexpected(looks.error());
  // The index is used unchecked on `looks` when the actor records are written, so it has to be
  // tested here.
  for (const npc::AddedActor& a : edits.added_actors) {
    if (a.character && *a.character >= edits.characters.size()) {
      return edit_error("CHARACTER_UNKNOWN", "An added actor looks like character {}; the pack has {}.", *a.character,
                        edits.characters.size());
    }
  }
  if (auto ok = placement::check_removals(retail, edits.removed_actors, edits.hidden_smoke); !ok) {
    return std::unexpected(ok.error());
  }
  auto pair = read_pack_pair(retail, project, character::pack_without_added_characters);
  if (!pair) return std::unexpected(pair.error());
  const Bytes& stripped = pair->project;
  const npc::NpcPackHeader* rh = &pair->retail_header;
  const npc::NpcPackHeader* sh = &pair->project_header;
  auto growth = check_text_edit_base(*rh, retail, *sh, stripped);
  if (!growth) return std::unexpected(growth.error());
  // Has to be read while `stripped` still holds the project, since the tables in `out` are put
  // back to retail below.
  auto record_bytes = door::list_trigger_record_edits(retail, stripped, door::pack_as_is);
  if (!record_bytes) return std::unexpected(record_bytes.error());

  const std::uint32_t d = rh->d;
  const std::uint32_t d_end = d_span_end(*rh);
  // The length of retail's D section. Appended data starts here, so its D offset is `span` plus
  // the size of `grown` at that moment.
  const std::uint32_t span = d_end - d;
  const auto n = static_cast<std::uint32_t>(rh->actors.size());
  const ByteSpan rdsec = npc::npc_pack_d_section(*rh, retail);
  Bytes out = std::move(pair->project);  // `stripped` is not read past here
  out.reserve(std::max<std::size_t>(out.size(), npc::kPackMaxBytes) + npc::kPackSectorSize);  // room to grow in place
  // Takes out what earlier edits appended, so saving repeatedly doesn't pile up old copies; the
  // layers in `edits` are laid out anew.
  cut_pack_bytes(out, sh->offsets.size(), d_end, *growth);

  auto t1_size = trigger::trigger_table_size(rdsec, std::uint64_t{16} * n + 6);
  if (!t1_size) return no_table1();
  const auto t1 = static_cast<std::uint32_t>(*t1_size);
  auto t2_span = table2_span_after(*rh, rdsec, t1);
  if (!t2_span) return std::unexpected(t2_span.error());
  const std::uint32_t t2 = *t2_span;
  const std::uint64_t tables_at = std::uint64_t{d} + 4 + 16 * n;
  // Earlier added actors raised the count and shifted the tables, so the count, pass1 and both
  // tables return to retail first.
  copy_from(out, retail, d, 4);
  copy_from(out, retail, tables_at, 2 + t1 + t2);

  const TextRefs refs = text_refs_by_program(*rh, retail);
  const auto slots = pool_string_room(*rh, retail);
  const std::uint32_t code_start = npc::program_area_extent(*rh, retail, npc::kNoProgramLimit).start;
  if (!slots.empty()) {
    // The pool runs from its first line to the programs after it. In a pack
    // this editor wrote, lines a script edit added can lie after every
    // program (behind an actor's program that stayed in place): the pool then
    // runs to the end of its last line's room.
    const std::uint32_t pool_start = slots.begin()->first;
    const auto& [last_at, last] = *slots.rbegin();
    const std::uint32_t pool_end = code_start > pool_start ? code_start : last_at + last.room;
    copy_from(out, retail, std::uint64_t{d} + pool_start, pool_end - pool_start);
  }
  for (const auto& [line, sites] : refs) {
    // A text operand sits one byte after its site `i`. An earlier edit may have aimed it at a
    // moved line, so it gets its retail value back.
    for (std::uint32_t i : sites) copy_from(out, retail, std::uint64_t{d} + i + 1, 2);
  }

  // The bytes to append to D, in order: moved lines, programs, trigger table 2, added placements,
  // the removal record, ladders.
  Bytes grown;
  PackBudget budget;
  std::map<std::uint32_t, Bytes> encoded_lines;  // edited line -> its bytes, for the read-back
  for (const auto& [a, markup] : edits.text) {
    auto slot = slots.find(a);
    if (slot == slots.end()) return edit_error("TEXT_UNKNOWN_LINE", "No pool string starts at D+0x{:04X}.", a);
    auto encoded_bytes = core::text::encode_game_text(markup);
    if (!encoded_bytes) return std::unexpected(encoded_bytes.error());
    const Bytes* encoded = &encoded_lines.emplace(a, std::move(*encoded_bytes)).first->second;
    // Counts the terminating zero, as `len` and `room` of the slot do.
    const auto len = static_cast<std::uint32_t>(encoded->size() + 1);
    // The pool already holds the retail bytes again, so an unchanged line needs no write and no
    // budget entry.
    if (std::ranges::equal(*encoded, core::text::game_text_length(rdsec, a)) && len == slot->second.len) continue;
    if (len <= slot->second.room) {
      const std::uint64_t at = std::uint64_t{d} + a;
      // Clears the longer of the old and new length so no tail of the old text stays: 12 bytes
      // replaced by 8 clears 12.
      const std::uint64_t clear = std::max(len, slot->second.len);
      if (at + clear > out.size()) return lost_header();
      std::fill_n(out.begin() + static_cast<std::ptrdiff_t>(at), clear, 0);
      std::ranges::copy(*encoded, out.begin() + static_cast<std::ptrdiff_t>(at));
      budget.in_place.push_back({a, a, len, {}});
      continue;
    }
    auto site = refs.find(a);
    if (site == refs.end() || site->second.empty()) {
      return edit_error("TEXT_ORPHAN_GROWS",
                        "D+0x{:04X} has no operand pointing at it, so it can only change within its {}-byte slot ({} B "
                        "now).",
                        a, slot->second.room, len);
    }
    // Kept in 64 bits so the test against 0xFFFF sees the real value before it is cut to 16. With
    // a span of 0x4000 and 0x20 bytes grown, the line moves to D+0x4020.
    const std::uint64_t moved_to = std::uint64_t{span} + grown.size();
    if (moved_to > 0xFFFF) {
      return edit_error("TEXT_REACH",
                        "D+0x{:04X} would move to D+0x{:X}, past the u16 operand reach (0xFFFF). Shorten this or "
                        "another grown line.",
                        a, moved_to);
    }
    grown.insert(grown.end(), encoded->begin(), encoded->end());
    grown.push_back(0);
    pad4(grown);
    // Every operand that showed the old line has to follow it, or some programs would still show
    // the retail text.
    for (std::uint32_t i : site->second) {
      const std::uint64_t at = std::uint64_t{d} + i + 1;
      if (at + 2 > out.size()) return lost_header();
      store_u16le(out.data() + at, static_cast<std::uint16_t>(moved_to));
    }
    budget.relocated.push_back({a, static_cast<std::uint32_t>(moved_to), len, site->second});
  }
  // Resets retail's actor records. This must come before programs, removals and ladders write
  // their pointers into them, and it drops such pointers left by earlier edits.
  copy_from(out, retail, std::uint64_t{d} + 4, std::uint64_t{16} * n);

  // Edited programs of retail actors, laid out after the moved lines.
  std::set<std::uint32_t> retail_entries;
  for (const auto& a : rh->actors) retail_entries.insert(a.script);
  std::map<std::uint32_t, script::Statements> to_place;
  for (const auto& [entry, program] : edits.scripts) {
    // Only entries that a retail actor starts at are placed here; added actors' own programs come
    // through `added_actors`.
    if (retail_entries.contains(entry)) to_place.emplace(entry, program);
  }
  std::map<std::uint32_t, std::uint32_t> moved_to;
  for (const auto& m : budget.relocated) moved_to[m.off] = m.at;
  // Translates a text operand of an edited program: no value if it isn't the start of a pool line,
  // the new offset if that line moved, else the same offset.
  const TextOperandRemap remap = [&](std::uint16_t v) -> std::optional<std::uint16_t> {
    if (!slots.contains(v)) return std::nullopt;
    auto it = moved_to.find(v);
    return static_cast<std::uint16_t>(it == moved_to.end() ? v : it->second);
  };
  // The programs' base is fixed here, so nothing may be added to `grown` between this call and the
  // insertion of its bytes.
  auto tail = place_edited_programs(*rh, retail.size(), to_place, edits.added_actors,
                                    static_cast<std::uint32_t>(span + grown.size()), remap);
  if (!tail) return std::unexpected(tail.error());
  // A removed examine spot runs the removal record's END, not its program.
  for (auto& placed : tail->placed) {
    // Dropping the slot here keeps both the pointer writes below and the final program check away
    // from it. The test `s < n` guards the index.
    std::erase_if(placed.slots, [&](std::uint32_t s) {
      return edits.removed_actors.contains(s) && s < n && rh->actors[s].is_examine_spot();
    });
  }
  grown.insert(grown.end(), tail->bytes.begin(), tail->bytes.end());
  budget.script_bytes = static_cast<std::uint32_t>(tail->bytes.size());
  for (const auto& placed : tail->placed) {
    // The first word of an actor record is its program entry. Actors that share a program are all
    // moved to the edited one.
    for (std::uint32_t s : placed.slots) store_u32le(out.data() + d + 4 + 16 * std::uint64_t{s}, placed.at);
  }
  // Marks the end of lines and programs, so the trigger bytes can be counted from here, padding
  // included.
  const std::uint32_t text_grown = static_cast<std::uint32_t>(grown.size());

  // Trigger table 1 with the project's bytes of each of its records; table 2
  // too when it stays where retail has it (a new table 2 is written from
  // those bytes below).
  const bool new_table2 = !edits.doors.empty() || !edits.added_actors.empty();
  // A separate copy that starts with the two bytes of pass1. It must be taken out of the pack
  // because added actor records may overwrite this place.
  Bytes table1(retail.begin() + static_cast<std::ptrdiff_t>(tables_at),
               retail.begin() + static_cast<std::ptrdiff_t>(tables_at + 2 + t1));
  for (const auto& g : trigger::pack_trigger_tables(*rh, retail)) {
    if (g.table != 0 && new_table2) continue;
    for (const auto& l : g.lists) {
      for (const auto& r : l.records) {
        auto bytes = record_bytes->find(r.at);
        if (bytes == record_bytes->end()) {
          return edit_error("TRIGGER_RECORD_LOST",
                            "The project's pack has no bytes for the retail trigger record at D+0x{:04X}.", r.at);
        }
        // Table 2 stays where it is in this case, so its records go straight into `out` at their
        // retail offset.
        if (g.table != 0) {
          const std::uint64_t at = std::uint64_t{d} + r.at;
          if (at + bytes->second.size() > out.size()) return lost_header();
          std::ranges::copy(bytes->second, out.begin() + static_cast<std::ptrdiff_t>(at));
          continue;
        }
        // Turns a D offset into a position in `table1`, whose first two bytes are pass1. With 3
        // actors, a record at D+54 lands at 54 - 48 - 4 = 2.
        const std::uint64_t pos = r.at - 16 * std::uint64_t{n} - 4;
        if (pos + bytes->second.size() > table1.size()) return no_table1();
        std::ranges::copy(bytes->second, table1.begin() + static_cast<std::ptrdiff_t>(pos));
      }
    }
  }
  if (new_table2) {
    if (auto ok = placement::check_added_actors(retail, edits.added_actors, t2 / 16); !ok) {
      return std::unexpected(ok.error());
    }
    pad4(grown);
    const std::uint64_t p = std::uint64_t{span} + grown.size();
    // pass1 is signed, so table 2 has half the reach of a text operand; a larger offset would read
    // as negative.
    if (p > 0x7FFF) {
      return edit_error("DOOR_REACH",
                        "Trigger table 2 would start at D+0x{:X}, past the s16 reach of pass1 (0x7FFF). Shorten grown "
                        "lines or edited programs.",
                        p);
    }
    auto table2 = door::build_trigger_table2(retail, *record_bytes, edits.doors);
    if (!table2) return std::unexpected(table2.error());
    grown.insert(grown.end(), table2->begin(), table2->end());
    pad4(grown);
    budget.trigger_bytes = static_cast<std::uint32_t>(grown.size() - text_grown);
    // Sets pass1 in the copy; it reaches the pack when `table1` is written back below.
    store_u16le(table1.data(), static_cast<std::uint16_t>(p));
    const auto added = static_cast<std::uint32_t>(edits.added_actors.size());
    std::map<std::uint64_t, std::uint32_t> own_entry;  // added position -> its own program's entry
    for (const auto& placed : tail->added) own_entry.emplace(placed.position, placed.at);
    for (std::uint32_t j = 0; j < added; ++j) {
      const npc::AddedActor& a = edits.added_actors[j];
      const Bytes blob = placement::encode_added_placement(a);
      const auto b = static_cast<std::uint32_t>(span + grown.size());
      grown.insert(grown.end(), blob.begin(), blob.end());
      budget.actor_bytes += static_cast<std::uint32_t>(blob.size());
      std::array<std::uint8_t, 16> rec{};
      // Copies the source's record from `out`, not from retail, so a copy without its own program
      // runs the source's edited one.
      std::copy_n(out.begin() + static_cast<std::ptrdiff_t>(d + 4 + 16 * std::uint64_t{a.source}), 16, rec.begin());
      if (auto own = own_entry.find(j); own != own_entry.end()) store_u32le(rec.data(), own->second);
      store_u16le(rec.data() + 4, a.chunk);
      // An examine spot or smoke has no model look: these bytes replace whatever the source had,
      // and win over a character.
      if (a.spot) {
        store_u16le(rec.data() + 6, 0xFFFF);
        rec[12] = 2;
        rec[13] = a.smoke ? 5 : 4;
        store_u16le(rec.data() + 14, 0);
      } else if (a.character) {
        // The look is split over the record: the low half goes to bytes 6 and 7, the high half to
        // 12 and 13. 0x04010023 is stored as 23 00 and 01 04.
        const std::uint32_t look = (*looks)[*a.character];
        rec[6] = static_cast<std::uint8_t>(look);
        rec[7] = static_cast<std::uint8_t>(look >> 8);
        rec[12] = static_cast<std::uint8_t>(look >> 16);
        rec[13] = static_cast<std::uint8_t>(look >> 24);
      }
      // Comes after the character's look so that hiding wins over it; a spot keeps the bytes set
      // above.
      if (a.hidden && !a.spot) {
        store_u16le(rec.data() + 6, 0xFFFF);
        rec[12] = rec[13] = 0;
      }
      // Replaces the source's placement pointer, so moving the copy doesn't touch the source.
      store_u32le(rec.data() + 8, b);
      // Added records follow retail's directly. With 3 retail actors the first lands at D+52,
      // where pass1 was.
      std::ranges::copy(rec, out.begin() + static_cast<std::ptrdiff_t>(d + 4 + 16 * std::uint64_t{n + j}));
    }
    store_u32le(out.data() + d, n + added);
    // The tables move up by 16 bytes for each added actor, since they are found from the actor
    // count.
    const std::uint64_t table1_at = tables_at + 16 * std::uint64_t{added};
    std::ranges::copy(table1, out.begin() + static_cast<std::ptrdiff_t>(table1_at));
    // Clears what remains of the old table 2: with 64 bytes and one added actor, 48. This needs 16
    // times the added count to be at most `t2`, which is the room passed to check_added_actors.
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(table1_at + table1.size()),
              out.begin() + static_cast<std::ptrdiff_t>(tables_at + 2 + t1 + t2), 0);
  } else {
    std::ranges::copy(table1, out.begin() + static_cast<std::ptrdiff_t>(tables_at));
  }

  std::set<std::uint32_t> hidden_removed;
  // Hidden smoke counts only for slots that are also removed. The read-back compares with this
  // set, not with the one in `edits`.
  std::ranges::set_intersection(edits.hidden_smoke, edits.removed_actors,
                                std::inserter(hidden_removed, hidden_removed.end()));
  // One removal record serves all removed actors. It is written after the added copies took their
  // source records, so a copy of a removed actor isn't removed with it.
  if (!edits.removed_actors.empty()) {
    pad4(grown);
    const auto m = static_cast<std::uint32_t>(span + grown.size());
    grown.insert(grown.end(), placement::kRemovalRecord.begin(), placement::kRemovalRecord.end());
    budget.removed_bytes = static_cast<std::uint32_t>(placement::kRemovalRecord.size());
    if (auto ok = placement::write_removals(out, *rh, edits.removed_actors, hidden_removed, m); !ok) {
      return std::unexpected(ok.error());
    }
  }

  // The ladders really written. Those of removed actors are left out, so the read-back must
  // compare with this map.
  std::map<std::uint32_t, std::vector<LadderRung>> ladders;
  for (const auto& [slot, rungs] : edits.ladders) {
    if (edits.removed_actors.contains(slot)) continue;
    if (auto ok = placement::check_ladder_edit(retail, slot, rungs); !ok) return std::unexpected(ok.error());
    pad4(grown);
    const auto e = static_cast<std::uint32_t>(span + grown.size());
    const Bytes block = placement::encode_edited_ladder(slot, rungs);
    grown.insert(grown.end(), block.begin(), block.end());
    budget.ladder_bytes += static_cast<std::uint32_t>(block.size());
    // The record points 8 bytes into the block, not at its start: a block at D+0x4100 is stored as
    // 0x4108.
    store_u32le(out.data() + d + 4 + 16 * std::uint64_t{slot} + 8, e + 8);
    ladders.emplace(slot, rungs);
  }

  // Parsed again because the actor count and the tables may have changed since `rh` was read.
  auto oh = npc::parse_npc_pack_header(out);
  if (!oh) return lost_header();
  // Until this splice the offsets given out above point past the end of D; now they reach their
  // data.
  if (auto spliced = grow_d_span(out, *oh, d_end, grown); !spliced) return std::unexpected(spliced.error());

  // Size: whole sectors, never fewer than retail's, under the loader's cap.
  const std::uint64_t used = std::min<std::uint64_t>(character::pack_data_end(out), out.size());
  const std::uint64_t z = out.size() - used;
  const std::uint64_t retail_used = std::min<std::uint64_t>(character::pack_data_end(retail), retail.size());
  const std::uint64_t r = retail.size() - retail_used;
  // Keeps up to 64 bytes of slack after the data, but no more than this pack or retail has. With
  // 300 free here and 40 in retail, 40 are kept.
  const std::uint64_t need = used + std::min({z, r, std::uint64_t{64}});
  const std::uint64_t sectors = std::max(npc::pack_sectors(need), npc::pack_sectors(retail.size()));
  // Cuts surplus sectors as well as adding new ones, and new bytes are zero.
  out.resize(sectors * npc::kPackSectorSize, 0);
  if (out.size() > npc::kPackMaxBytes) {
    return edit_error("NPC_CAP",
                      "The pack would be {} sectors ({} B used); the loader takes {} (0x{:X} B). Shorten the grown "
                      "lines by {} B.",
                      sectors, used, npc::kPackMaxSectors, npc::kPackMaxBytes, need - npc::kPackMaxBytes);
  }

  // Read-back.
  auto back = npc::parse_npc_pack_header(out);
  if (!back) return lost_header();
  const ByteSpan odsec = npc::npc_pack_d_section(*back, out);
  // Follows the operands in the finished pack, for unedited lines too, so an edit that damaged a
  // neighbouring line is also caught.
  for (const auto& [t, sites] : refs) {
    auto edited = encoded_lines.find(t);
    const ByteSpan expect = edited != encoded_lines.end() ? ByteSpan(edited->second) : core::text::game_text_length(rdsec, t);
    for (std::uint32_t i : sites) {
      const std::uint64_t at = std::uint64_t{i} + 1;
      // The bounds test must stand first, as it guards the two-byte load.
      const bool ok = at + 2 <= odsec.size() && std::ranges::equal(core::text::game_text_length(odsec, load_u16le(odsec.data() + at)), expect);
      if (!ok) {
        return edit_error("TEXT_VERIFY", "After the edit, the operand at D+0x{:04X} doesn't read D+0x{:04X}'s text.", i,
                          t);
      }
    }
  }
  auto doors_back = door::diff_door_edits(retail, out);
  if (!doors_back) return std::unexpected(doors_back.error());
  // Brings the requested doors into the form the reader returns, so both sides can be compared.
  auto doors_expected = door::expected_door_records(retail, edits.doors);
  if (!doors_expected) return std::unexpected(doors_expected.error());
  if (!door::same_door_edits(*doors_back, *doors_expected)) {
    return edit_error("DOOR_VERIFY", "After the edit, trigger table 2 doesn't read back the added records.");
  }

  // No program reader is passed here, unlike in diff_pack_edits; the added actors' own programs
  // are checked in the loop below.
  auto added_back = placement::list_added_actors(retail, out, *looks);
  if (!added_back || placement::added_actors_mismatch(*added_back, edits.added_actors, *rh)) {
    return edit_error("ACTOR_VERIFY", "After the edit, the added actors don't read back.");
  }
  for (const auto& placed : tail->added) {
    // Added actors are numbered after retail's: with 3 retail actors, position 0 is slot 3.
    const std::uint64_t slot = n + placed.position;
    auto decoded = script::decode_program(odsec, placed.at);
    // The decoded program must have the length that was placed, and the actor's record must point
    // at it.
    const bool ok = decoded && script::instructions_bytes(*decoded) == placed.len && slot < back->actors.size() &&
                    back->actors[slot].script == placed.at;
    if (!ok) {
      return edit_error("SCRIPT_VERIFY", "After the edit, actor {}'s own program doesn't read back at D+0x{:04X}.", slot,
                        placed.at);
    }
  }
  auto ladders_back = placement::diff_ladder_edits(retail, out);
  if (!ladders_back || *ladders_back != ladders) {
    return edit_error("LADDER_VERIFY", "After the edit, the edited placement ladders don't read back.");
  }
  auto removed_back = placement::diff_removed_actors(retail, out);
  auto hidden_back = placement::diff_hidden_smoke(retail, out);
  if (!removed_back || *removed_back != edits.removed_actors || !hidden_back || *hidden_back != hidden_removed) {
    return edit_error("REMOVE_VERIFY", "After the edit, the removed actors don't read back.");
  }

  for (const auto& placed : tail->placed) {
    auto decoded = script::decode_program(odsec, placed.at);
    bool ok = decoded && script::instructions_bytes(*decoded) == placed.len;
    // All slots that share the program must point at the new entry, not just one of them.
    for (std::uint32_t s : placed.slots) ok = ok && s < back->actors.size() && back->actors[s].script == placed.at;
    if (!ok) {
      return edit_error("SCRIPT_VERIFY", "After the edit, the program for D+0x{:04X} doesn't read back at D+0x{:04X}.",
                        placed.retail, placed.at);
    }
  }

  // Measured before characters are added, while `file_bytes` below is the size with them.
  budget.used_bytes = static_cast<std::uint32_t>(used);
  budget.d_span = back->d_span;
  budget.retail_d_span = rh->d_span;
  budget.appended = static_cast<std::uint32_t>(grown.size());
  budget.retail_bytes = static_cast<std::uint32_t>(retail.size());
  budget.retail_used_bytes = static_cast<std::uint32_t>(retail_used);
  budget.cap_sectors = npc::kPackMaxSectors;

  // What can be freed depends on the removals and additions of this rebuild. Intersecting with it
  // keeps a block that was freed earlier but is in use again.
  auto freeable = npc::freeable_character_blocks(retail, edits.removed_actors, edits.added_actors);
  if (!freeable) return std::unexpected(freeable.error());
  npc::FreedBlocks freed;
  std::ranges::set_intersection(edits.freed.models, freeable->models, std::inserter(freed.models, freed.models.end()));
  std::ranges::set_intersection(edits.freed.poses, freeable->poses, std::inserter(freed.poses, freed.poses.end()));
  PackRebuild result;
  // `out` was built without the added characters, so they go in last, on top of the verified pack.
  if (edits.characters.empty() && freed == npc::FreedBlocks{}) {
    result.bytes = std::move(out);
  } else {
    auto final_bytes = character::add_characters_to_pack(retail, out, edits.characters, freed);
    if (!final_bytes) return std::unexpected(final_bytes.error());
    result.bytes = std::move(*final_bytes);
  }
  budget.file_bytes = static_cast<std::uint32_t>(result.bytes.size());
  budget.sectors = budget.file_bytes / npc::kPackSectorSize;
  result.budget = std::move(budget);
  result.placed = std::move(tail->placed);
  return result;
}

// Tells whether the layers describe the project completely: a byte that no layer accounts for
// makes the rebuild differ. Any error on the way also counts as false.
bool pack_edits_reproduce(ByteSpan retail, ByteSpan project) {
  if (std::ranges::equal(retail, project)) return true;
  auto edits = diff_pack_edits(retail, project);
  if (!edits) return false;
  auto rebuilt = rebuild_pack_text_section(retail, project, *edits);
  return rebuilt && std::ranges::equal(rebuilt->bytes, project);
}

EditResult<PackRebuild> restage_pack_doors(ByteSpan retail, ByteSpan project, const std::vector<door::DoorEdit>& edits) {
  auto layers = diff_pack_edits(retail, project);
  if (!layers) return std::unexpected(layers.error());
  auto ordered = door::expected_door_records(retail, edits);
  if (!ordered) return std::unexpected(ordered.error());
  // `edits` is the full list of doors, so project doors that aren't in it are dropped.
  layers->doors = std::move(*ordered);
  return rebuild_pack_text_section(retail, project, *layers);
}

// `keep` is asked only about removals the project already has; `slots` are added afterwards
// regardless. Removals {2, 5} with `keep` refusing 5 and `slots` {7} end as {2, 7}.
EditResult<PackRebuild> stage_actor_removals(ByteSpan retail, ByteSpan project, const std::set<std::uint32_t>& slots,
                                             const std::function<bool(std::uint32_t)>& keep) {
  auto rh = door::pack_header(retail, door::Which::Retail);
  if (!rh) return std::unexpected(rh.error());
  auto layers = diff_pack_edits(retail, project);
  if (!layers) return std::unexpected(layers.error());
  std::erase_if(layers->removed_actors, [&](std::uint32_t s) { return !keep(s); });
  std::erase_if(layers->hidden_smoke, [&](std::uint32_t s) { return !keep(s); });
  for (std::uint32_t s : slots) {
    layers->removed_actors.insert(s);
    // The bounds test only guards the look-up; an unknown slot still enters `removed_actors` and
    // is passed to the rebuild's check.
    if (s < rh->actors.size() && rh->actors[s].look_kind() == 5) layers->hidden_smoke.insert(s);
  }
  return rebuild_pack_text_section(retail, project, *layers);
}

EditResult<PackRebuild> save_added_actors(ByteSpan retail, ByteSpan project, const std::vector<npc::AddedActor>& actors) {
  auto layers = diff_pack_edits(retail, project);
  if (!layers) return std::unexpected(layers.error());
  // `actors` replaces the whole list, so an empty one takes out every added actor.
  layers->added_actors = actors;
  return rebuild_pack_text_section(retail, project, *layers);
}

}  // namespace tw::core::edit::text
