/*
 * Turns trigger records into their 16-bit file words and bases output, comparison and validation
 * on that form. encode_trigger_record fixes the word order; append_trigger_record writes the words
 * out, the comparisons match on them, and check_added_trigger_record searches them for the end
 * marker. The record's offset isn't encoded, so records read from different places can compare
 * equal.
 */
#include "tw-core/edit/door/door_records.hpp"

#include <algorithm>

namespace tw::core::edit::door {

using trigger::inside_chunk;
using trigger::TriggerKind;

namespace {

// Keeps the bit pattern: -5 becomes 0xFFFB.
std::uint16_t w(std::int16_t v) { return static_cast<std::uint16_t>(v); }

}  // namespace

std::vector<std::uint16_t> encode_trigger_record(const TriggerRecord& r) {
  switch (r.kind) {
    case TriggerKind::Door:
      return {w(r.x), w(r.z), r.facing, r.to, w(r.tx), w(r.tz), r.flags,
              static_cast<std::uint16_t>(r.pack | (r.music << 8))};
    case TriggerKind::Set: return {w(r.x), w(r.z), trigger::kTypeSet, r.flag};
    case TriggerKind::Clear: return {w(r.x), w(r.z), trigger::kTypeClear, r.flag};
    case TriggerKind::Talk: return {w(r.x), w(r.z), trigger::kTypeTalk, r.actor};
    case TriggerKind::Other: return {w(r.x), w(r.z), r.typ, r.arg};
  }
  return {};
}

void append_trigger_record(Bytes& out, const TriggerRecord& record) {
  for (std::uint16_t v : encode_trigger_record(record)) {
    // Low byte first: 0x1209 goes out as 09 12.
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
  }
}

bool same_record(const TriggerRecord& a, const TriggerRecord& b) {
  return encode_trigger_record(a) == encode_trigger_record(b);
}

bool same_door_edit(const DoorEdit& a, const DoorEdit& b) {
  return a.chunk == b.chunk && a.flag == b.flag && same_record(a.record, b.record);
}

// Order counts: two different edits swapped no longer match.
bool same_door_edits(const std::vector<DoorEdit>& a, const std::vector<DoorEdit>& b) {
  return std::ranges::equal(a, b, same_door_edit);
}

EditResult<void> check_added_trigger_record(const TriggerRecord& r) {
  const auto words = encode_trigger_record(r);
  // Searching the words rather than the coordinates also catches flags or an actor number of
  // 0x7FFF. It runs before the range test, which an x of 0x7FFF would fail as well.
  if (std::ranges::find(words, std::uint16_t{0x7FFF}) != words.end()) {
    return edit_error("DOOR_END_WORD",
                      "A word of the record is 0x7FFF, which ends the record list in game. Move it one unit.");
  }
  if (!inside_chunk(r.x) || !inside_chunk(r.z)) {
    return edit_error("DOOR_OUTSIDE", "({}, {}) is outside the chunk (\u22122048\u20262047).", r.x, r.z);
  }
  // Read as signed, so 0xFFFF is -1 and refused, while 8 passes.
  if (r.kind == TriggerKind::Other && static_cast<std::int16_t>(r.typ) < 8) {
    return edit_error("DOOR_TYPE", "Type {} reads as a door.", static_cast<std::int16_t>(r.typ));
  }
  if (r.kind == TriggerKind::Door) {
    // The field is unsigned, so 0xFFFF is refused here too; the message shows it as -1.
    if (r.facing > 7) {
      return edit_error("DOOR_FACING", "Facing {} isn't one of the 8 directions (0\u20137).",
                        static_cast<std::int16_t>(r.facing));
    }
    if (!inside_chunk(r.tx) || !inside_chunk(r.tz)) {
      return edit_error("DOOR_ARRIVAL_OUTSIDE", "The arrival ({}, {}) is outside the destination chunk.", r.tx, r.tz);
    }
  }
  return {};
}

}  // namespace tw::core::edit::door
