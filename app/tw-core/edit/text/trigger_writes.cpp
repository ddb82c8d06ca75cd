/*
 * Moves trigger records and retargets doors in a project pack, and finds such edits again by
 * comparing with retail. Callers name a record by its retail D offset, and the record map gives
 * its project place. Writes take the added characters out, change a copy and put the characters
 * back, so one refused write means that no pack is returned. A write without new values restores
 * the retail ones. The diffs share the stripping and aligning but change nothing.
 */
#include "tw-core/edit/text/trigger_writes.hpp"

#include <algorithm>
#include <string_view>

#include "tw-core/edit/character/characters.hpp"
#include "tw-core/edit/door/packs.hpp"
#include "tw-core/edit/door/record_map.hpp"
#include "tw-core/edit/door/table2.hpp"
#include "tw-core/edit/text/pack_edits.hpp"

namespace tw::core::edit::text {

namespace {

using door::Which;
using trigger::TriggerGroup;
using trigger::TriggerKind;
using trigger::TriggerRecord;

// Chooses the word in the layout_changed message; both kinds are aligned in the same way.
enum class EditKind { Trigger, Door };

std::unexpected<EditError> layout_changed(EditKind kind) {
  return edit_error("TRIGGER_LAYOUT_CHANGED", "This pack was replaced as a whole file; {} edits need the retail layout.",
                    kind == EditKind::Trigger ? "trigger" : "door");
}

std::unexpected<EditError> not_a_record(std::uint32_t at) {
  return edit_error("TRIGGER_NOT_A_RECORD", "D+0x{:04X} is not the start of a trigger record.", at);
}

std::unexpected<EditError> past_the_end(std::uint32_t at) {
  return edit_error("TRIGGER_NOT_A_RECORD", "D+0x{:04X} is past the end of the pack.", at);
}

// A project pack without its added characters, set beside the retail one:
// same D offset, at least the retail actors, the retail tables decoded and
// every retail record's project place.
struct Aligned {
  Bytes stripped;
  std::uint32_t d = 0;
  std::vector<TriggerGroup> retail_tables;
  // Retail D offset to project D offset. A retail record may have no entry, and users of the map
  // have to allow for that.
  door::RecordMap map;
};

EditResult<Aligned> align(ByteSpan retail, Bytes stripped, EditKind kind) {
  auto ph = door::pack_header(stripped, Which::Project);
  if (!ph) return std::unexpected(ph.error());
  auto rh = door::pack_header(retail, Which::Retail);
  if (!rh) return std::unexpected(rh.error());
  // place_of adds this one d to mapped and unmapped offsets alike, which works only while D starts
  // at the same byte in both packs.
  if (ph->d != rh->d || ph->actors.size() < rh->actors.size()) return layout_changed(kind);
  auto tables = trigger::parse_trigger_tables(npc::npc_pack_d_section(*rh, retail), rh->actors.size());
  if (!tables) return edit_error("TRIGGER_NO_TABLE", "The retail pack's trigger tables don't parse.");
  auto map = door::map_retail_trigger_records(retail, stripped, door::pack_as_is);
  if (!map) return std::unexpected(map.error());
  return Aligned{std::move(stripped), ph->d, std::move(*tables), std::move(*map)};
}

// Every retail record (every door, with `doors`) with its project bytes, in
// table order, each checked to stand inside the project's D section: a
// door's 16 bytes, else its x and z.
template <class Visit>
EditResult<void> each_mapped(const Aligned& a, bool doors, Visit&& visit) {
  const ByteSpan pdsec = ByteSpan(a.stripped).subspan(a.d);
  for (const TriggerGroup& g : a.retail_tables) {
    for (const auto& l : g.lists) {
      for (const TriggerRecord& r : l.records) {
        if (doors && r.kind != TriggerKind::Door) continue;
        const auto p = a.map.find(r.at);
        // A retail record without a project place is passed over, so it appears in no diff.
        if (p == a.map.end()) continue;
        // Mapped places count from D, as pdsec does. The error names the retail offset, by which
        // callers know the record.
        if (!fits(pdsec.size(), p->second, doors ? trigger::kDoorRecordSize : 4)) return past_the_end(r.at);
        visit(r, pdsec.data() + p->second);
      }
    }
  }
  return {};
}

// Has to yield the same fields as destination_at, since diff_door_retargets compares the results
// of the two.
DoorDest destination_of(const TriggerRecord& r) {
  return {r.to, r.tx, r.tz, static_cast<std::int16_t>(r.facing), r.pack};
}

// Reads facing at byte 4, to at 6, tx at 8, tz at 10 and pack as the single byte 14. write_door
// stores the same layout, so the two must change together. The caller checks beforehand that the
// whole record is there.
DoorDest destination_at(const std::uint8_t* rec) {
  return {load_u16le(rec + 6), static_cast<std::int16_t>(load_u16le(rec + 8)),
          static_cast<std::int16_t>(load_u16le(rec + 10)), static_cast<std::int16_t>(load_u16le(rec + 4)), rec[14]};
}

// The project place of the record at retail `at`: its mapped place, else the
// same offset; past_the_end when `length` bytes don't fit there.
EditResult<std::uint64_t> place_of(const Aligned& a, std::uint32_t at, std::uint32_t length) {
  // The result is an offset into the file, not into D: with d at 0x400 and 0x120 mapped to 0x900,
  // it is 0xD00. The sum is made in 64 bits so that it can't wrap before the check.
  const auto p = a.map.find(at);
  const std::uint64_t place = p == a.map.end() ? at : p->second;
  if (!fits(a.stripped.size(), std::uint64_t{a.d} + place, length)) return past_the_end(at);
  return std::uint64_t{a.d} + place;
}

// The two stores come after all the checks, so a refused write leaves copy as it was.
EditResult<void> write_trigger(const Aligned& a, Bytes& copy, const TriggerWrite& w) {
  const auto r = find_trigger_record(a.retail_tables, w.at);
  if (!r) return not_a_record(w.at);
  if (w.x.has_value() != w.z.has_value()) {
    return edit_error("TRIGGER_HALF_WRITE", "D+0x{:04X}: give both x and z, or neither to restore retail.", w.at);
  }
  // Past the check above, x and z are both given or both absent, so a new x is never paired with a
  // retail z.
  const std::int16_t x = w.x.value_or(r->x);
  const std::int16_t z = w.z.value_or(r->z);
  // x is the record's first word, where the game looks for the end mark. An x of 32767 is 0x7FFF,
  // and the game would stop there and miss the records behind it.
  if (static_cast<std::uint16_t>(x) == trigger::kListEnd) {
    return edit_error("TRIGGER_RESERVED_X", "x = {} ends the record list in game; move one unit over.", x);
  }
  auto at = place_of(a, w.at, 4);
  if (!at) return std::unexpected(at.error());
  store_u16le(copy.data() + *at, static_cast<std::uint16_t>(x));
  store_u16le(copy.data() + *at + 2, static_cast<std::uint16_t>(z));
  return {};
}

// Writes the destination fields and leaves the words at 0, 2 and 12 alone, so a door that was
// moved keeps its position. The kind is taken from the retail record.
EditResult<void> write_door(const Aligned& a, Bytes& copy, const DoorRetargetWrite& w) {
  const auto r = find_trigger_record(a.retail_tables, w.at);
  if (!r) return not_a_record(w.at);
  if (r->kind != TriggerKind::Door) return edit_error("DOOR_NOT_A_DOOR", "D+0x{:04X} is a trigger, not a door.", w.at);
  const DoorDest dest = w.dest.value_or(destination_of(*r));
  // The unsigned cast catches negative values in the same test: -1 becomes 65535, which is above
  // 7.
  if (static_cast<std::uint16_t>(dest.facing) > 7) {
    return edit_error("DOOR_FACING", "Facing {} isn't one of the 8 directions (0–7).", dest.facing);
  }
  if (!trigger::inside_chunk(dest.tx) || !trigger::inside_chunk(dest.tz)) {
    return edit_error("DOOR_ARRIVAL_OUTSIDE", "The arrival ({}, {}) is outside the destination chunk.", dest.tx,
                      dest.tz);
  }
  auto at = place_of(a, w.at, trigger::kDoorRecordSize);
  if (!at) return std::unexpected(at.error());
  std::uint8_t* rec = copy.data() + *at;
  store_u16le(rec + 4, static_cast<std::uint16_t>(dest.facing));
  store_u16le(rec + 6, dest.to);
  store_u16le(rec + 8, static_cast<std::uint16_t>(dest.tx));
  store_u16le(rec + 10, static_cast<std::uint16_t>(dest.tz));
  rec[14] = dest.pack;
  // Runs after the stores because pack is just the low byte of the word at 14, and byte 15 comes
  // from the project: pack 0xFF beside 0x7F would make 0x7FFF. The word at 4 isn't in the list, as
  // facing is already known to be 0 to 7. On failure copy has been changed, but apply_edits then
  // discards it.
  for (std::size_t word : {0, 2, 6, 8, 10, 12, 14}) {
    if (load_u16le(rec + word) == trigger::kListEnd) {
      return edit_error("DOOR_END_WORD",
                        "A word of the door at D+0x{:04X} would be 0x7FFF, which ends the record list in game.", w.at);
    }
  }
  return {};
}

// The common road of both edits: characters out, the edits on a copy, the
// characters back in.
template <class Edit>
EditResult<Bytes> apply_edits(ByteSpan retail, ByteSpan project, EditKind kind, Edit&& edit) {
  auto chars = character::diff_pack_characters(retail, project);
  if (!chars) return std::unexpected(chars.error());
  // Only base is moved out; characters and freed are still needed to put the characters back.
  auto a = align(retail, std::move(chars->base), kind);
  if (!a) return std::unexpected(a.error());
  // Edits write to this copy while the bytes in a stay as they were aligned.
  Bytes copy = a->stripped;
  if (auto done = edit(*a, copy); !done) return std::unexpected(done.error());
  return character::add_characters_to_pack(retail, copy, chars->characters, chars->freed);
}

// The project pack without its added characters, aligned with retail.
EditResult<Aligned> aligned_project(ByteSpan retail, ByteSpan project, EditKind kind) {
  // The diffs never put the characters back, so the stripped pack is enough and the list of
  // characters isn't asked for.
  auto stripped = character::pack_without_added_characters(retail, project);
  if (!stripped) return std::unexpected(stripped.error());
  return align(retail, std::move(*stripped), kind);
}

}  // namespace

std::optional<TriggerRecord> find_trigger_record(const std::vector<TriggerGroup>& tables, std::uint32_t at) {
  // Goes through the whole of table 0 before table 1, however the groups are ordered, so a record
  // of table 0 wins if both hold the offset.
  for (std::uint8_t table : {0, 1}) {
    for (const TriggerGroup& g : tables) {
      if (g.table != table) continue;
      for (const auto& l : g.lists) {
        for (const TriggerRecord& r : l.records) {
          if (r.at == at) return r;
        }
      }
    }
  }
  return std::nullopt;
}

EditResult<Bytes> apply_trigger_writes(ByteSpan retail, ByteSpan project, const std::vector<TriggerWrite>& writes) {
  return apply_edits(retail, project, EditKind::Trigger, [&](const Aligned& a, Bytes& copy) -> EditResult<void> {
    // Writes run in the given order, so the last one to name a record decides its position.
    for (const TriggerWrite& w : writes) {
      if (auto done = write_trigger(a, copy, w); !done) return std::unexpected(done.error());
    }
    return {};
  });
}

EditResult<Bytes> apply_door_retargets(ByteSpan retail, ByteSpan project,
                                       const std::vector<DoorRetargetWrite>& retargets) {
  // Filled inside the callback, while the characters are out, and used after they are back.
  std::vector<door::DoorEdit> added;
  auto bytes = apply_edits(retail, project, EditKind::Door, [&](const Aligned& a, Bytes& copy) -> EditResult<void> {
    for (const DoorRetargetWrite& w : retargets) {
      if (auto done = write_door(a, copy, w); !done) return std::unexpected(done.error());
    }
    // Read from the edited copy, so the list already reflects the new destinations.
    auto doors = door::diff_door_edits(retail, copy);
    if (!doors) return std::unexpected(doors.error());
    added = std::move(*doors);
    return {};
  });
  if (!bytes) return std::unexpected(bytes.error());
  // Added conditional lists hold copies of the retail unconditional records:
  // the table is written again so that they lead where the doors now do.
  const bool conditional = std::ranges::any_of(added, [](const door::DoorEdit& e) { return e.flag != 0; });
  if (!conditional) return bytes;
  // Works on the finished pack, with the characters in it again.
  auto restaged = restage_pack_doors(retail, *bytes, added);
  if (!restaged) return std::unexpected(restaged.error());
  return std::move(restaged->bytes);
}

EditResult<std::vector<house::TriggerMove>> diff_trigger_writes(ByteSpan retail, ByteSpan project) {
  auto a = aligned_project(retail, project, EditKind::Trigger);
  if (!a) return std::unexpected(a.error());
  std::vector<house::TriggerMove> out;
  // With doors false, doors are visited along with the other records. A moved door is thus
  // reported here, and its changed destination by diff_door_retargets.
  auto read = each_mapped(*a, false, [&](const TriggerRecord& r, const std::uint8_t* rec) {
    const auto x = static_cast<std::int16_t>(load_u16le(rec));
    const auto z = static_cast<std::int16_t>(load_u16le(rec + 2));
    if (x != r.x || z != r.z) out.push_back({r.at, x, z, r.x, r.z});
  });
  if (!read) return std::unexpected(read.error());
  return out;
}

EditResult<std::vector<DoorRetargetRow>> diff_door_retargets(ByteSpan retail, ByteSpan project) {
  auto a = aligned_project(retail, project, EditKind::Door);
  if (!a) return std::unexpected(a.error());
  std::vector<DoorRetargetRow> out;
  auto read = each_mapped(*a, true, [&](const TriggerRecord& r, const std::uint8_t* rec) {
    const DoorDest now = destination_at(rec);
    // Compares destinations alone, so a door that was only moved gives no row.
    if (const DoorDest was = destination_of(r); now != was) out.push_back({r.at, now, was});
  });
  if (!read) return std::unexpected(read.error());
  return out;
}

EditResult<std::vector<std::uint32_t>> list_emptied_triggers(ByteSpan retail, ByteSpan project) {
  auto moves = diff_trigger_writes(retail, project);
  if (!moves) return std::unexpected(moves.error());
  std::vector<std::uint32_t> out;
  for (const auto& m : *moves) {
    // Both coordinates must hold the mark; with one of them the record counts as an ordinary move.
    // As the list is drawn from the moves, a record that stands there in retail too isn't
    // included.
    if (m.x == kEmptiedPosition && m.z == kEmptiedPosition) out.push_back(m.at);
  }
  return out;
}

}  // namespace tw::core::edit::text
