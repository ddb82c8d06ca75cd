/*
 * Turns the bytes of a D section into groups, lists and records, and answers queries on the parsed
 * result. parse_table makes the one bounds-checked walk; the groups and the byte length both come
 * from it, so a length is given exactly when the table parses. A record's size depends on its type
 * word, so the walk must read each record before it knows where the next begins. The counting
 * functions take parsed groups and hold no state, and the two actor-number functions invert each
 * other.
 */
#include "tw-core/trigger/trigger_table.hpp"

namespace tw::core::trigger {

// As the door test is signed, 0..7 and 0x8000..0xFFFF are doors, and 11..0x7FFF end up as Other.
TriggerKind kind_of_type(std::uint16_t type) {
  if (is_door_type(type)) return TriggerKind::Door;
  switch (type) {
    case kTypeSet: return TriggerKind::Set;
    case kTypeClear: return TriggerKind::Clear;
    case kTypeTalk: return TriggerKind::Talk;
    default: return TriggerKind::Other;
  }
}

// Undoes kind_of_type. Many words map to Door and Other, so those keep the raw word in facing and
// typ; the other three kinds have one word each and need no stored copy.
std::uint16_t TriggerRecord::type_word() const {
  switch (kind) {
    case TriggerKind::Door: return facing;
    case TriggerKind::Set: return kTypeSet;
    case TriggerKind::Clear: return kTypeClear;
    case TriggerKind::Talk: return kTypeTalk;
    case TriggerKind::Other: return typ;
  }
  return typ;
}

std::optional<TriggerRecord> read_trigger_record(ByteSpan dsec, std::uint64_t at) {
  // x, z and the type word must be readable before the record's length is known.
  if (!fits(dsec.size(), at, 6)) return std::nullopt;
  const std::uint8_t* p = dsec.data() + at;
  const std::uint16_t type = load_u16le(p + 4);
  TriggerRecord r;
  r.at = static_cast<std::uint32_t>(at);
  r.kind = kind_of_type(type);
  // r.kind has to be set by now, because size() depends on it. A door with 10 bytes left passes
  // the first check and fails here.
  if (!fits(dsec.size(), at, r.size())) return std::nullopt;
  r.x = static_cast<std::int16_t>(load_u16le(p));
  r.z = static_cast<std::int16_t>(load_u16le(p + 2));
  const std::uint16_t arg = load_u16le(p + 6);
  switch (r.kind) {
    case TriggerKind::Door:
      // A door has no separate facing field: its type word is the facing.
      r.facing = type;
      r.to = arg;
      r.tx = static_cast<std::int16_t>(load_u16le(p + 8));
      r.tz = static_cast<std::int16_t>(load_u16le(p + 10));
      r.flags = load_u16le(p + 12);
      r.pack = p[14];
      r.music = p[15];
      break;
    case TriggerKind::Set:
    case TriggerKind::Clear: r.flag = arg; break;
    case TriggerKind::Talk: r.actor = arg; break;
    case TriggerKind::Other:
      r.typ = type;
      r.arg = arg;
      break;
  }
  return r;
}

namespace {

struct Parsed {
  std::vector<TriggerGroup> groups;
  std::uint64_t size = 0;
};

// A table is a group count, then per group a chunk word and a list count, then per list a flag
// word, records and an end word. One group with one list of one short record takes 2 + 4 + 2 + 8 +
// 2 = 18 bytes.
std::optional<Parsed> parse_table(ByteSpan dsec, std::uint64_t offset, std::uint8_t table) {
  auto count = read_u16le(dsec, offset);
  if (!count || *count > kMaxTriggerGroups) return std::nullopt;
  Parsed out;
  std::uint64_t at = offset + 2;
  for (std::uint32_t g = 0; g < *count; ++g) {
    if (!fits(dsec.size(), at, 4)) return std::nullopt;
    TriggerGroup group;
    group.at = static_cast<std::uint32_t>(at);
    group.chunk = load_u16le(dsec.data() + at);
    group.table = table;
    const std::uint16_t lists = load_u16le(dsec.data() + at + 2);
    if (lists > kMaxTriggerLists) return std::nullopt;
    at += 4;
    for (std::uint32_t l = 0; l < lists; ++l) {
      auto flag = read_u16le(dsec, at);
      if (!flag) return std::nullopt;
      TriggerList list;
      list.at = static_cast<std::uint32_t>(at);
      list.flag = *flag;
      at += 2;
      for (;;) {
        // This only peeks: the word is either the end marker or the x of a record, which
        // read_trigger_record reads again from the same offset.
        auto x = read_u16le(dsec, at);
        if (!x) return std::nullopt;
        if (*x == kListEnd) {
          at += 2;
          break;
        }
        // Tested after the end marker, so a list of exactly kMaxListRecords still parses and one
        // more record fails the table.
        if (list.records.size() == kMaxListRecords) return std::nullopt;
        auto r = read_trigger_record(dsec, at);
        if (!r) return std::nullopt;
        at += r->size();
        list.records.push_back(*r);
      }
      group.lists.push_back(std::move(list));
    }
    out.groups.push_back(std::move(group));
  }
  out.size = at - offset;
  return out;
}

}  // namespace

std::optional<std::vector<TriggerGroup>> parse_trigger_table(ByteSpan dsec, std::uint64_t offset,
                                                             std::uint8_t table) {
  auto t = parse_table(dsec, offset, table);
  if (!t) return std::nullopt;
  return std::move(t->groups);
}

std::optional<std::vector<TriggerGroup>> parse_trigger_tables(ByteSpan dsec, std::uint64_t actor_count) {
  // With 3 actors the signed word is at 52 and table 1 starts at 54.
  const std::uint64_t pass1_at = 16 * actor_count + 4;
  auto pass1 = read_i16le(dsec, pass1_at);
  if (!pass1) return std::nullopt;
  auto groups = parse_trigger_table(dsec, pass1_at + 2, 0);
  if (!groups) return std::nullopt;
  if (*pass1 > 0) {
    auto second = parse_trigger_table(dsec, static_cast<std::uint64_t>(*pass1), 1);
    if (!second) return std::nullopt;
    // Table 1's groups stay in front; afterwards only the table field tells the two apart.
    groups->insert(groups->end(), std::make_move_iterator(second->begin()), std::make_move_iterator(second->end()));
  }
  return groups;
}

// An empty result can also mean tables without groups; parse_trigger_tables keeps the two cases
// apart.
std::vector<TriggerGroup> pack_trigger_tables(const npc::NpcPackHeader& header, ByteSpan pack) {
  auto groups = parse_trigger_tables(npc::npc_pack_d_section(header, pack), header.actors.size());
  return groups ? std::move(*groups) : std::vector<TriggerGroup>{};
}

std::optional<std::uint64_t> trigger_table_size(ByteSpan dsec, std::uint64_t offset) {
  auto t = parse_table(dsec, offset, 0);
  if (!t) return std::nullopt;
  return t->size;
}

std::uint64_t trigger_table_size(const std::vector<TriggerGroup>& groups) {
  std::uint64_t size = 2;
  for (const auto& g : groups) {
    size += 4;
    for (const auto& l : g.lists) {
      // The flag word and the end marker, 2 bytes each.
      size += 4;
      for (const auto& r : l.records) size += r.size();
    }
  }
  return size;
}

std::uint32_t count_long_trigger_records(const std::vector<TriggerGroup>& groups) {
  std::uint32_t n = 0;
  for (const auto& g : groups) {
    for (const auto& l : g.lists) {
      for (const auto& r : l.records) n += r.kind == TriggerKind::Door;
    }
  }
  return n;
}

namespace {

// The list in force of a group: the first whose flag is 0 or set.
const TriggerList* firing_list(const TriggerGroup& g, const FlagReader& flag_set) {
  // Order decides: a later list is not looked at once one holds. Flag 0 never reaches flag_set,
  // and the returned pointer lives only as long as the group's lists.
  for (const auto& l : g.lists) {
    if (l.flag == 0 || flag_set(l.flag)) return &l;
  }
  return nullptr;
}

}  // namespace

std::uint32_t count_firing_trigger_records(const std::vector<TriggerGroup>& groups, std::uint16_t chunk,
                                           const FlagReader& flag_set) {
  std::uint32_t n = 0;
  for (const auto& g : groups) {
    if (g.chunk != chunk) continue;
    if (const TriggerList* l = firing_list(g, flag_set)) n += static_cast<std::uint32_t>(l->records.size());
  }
  return n;
}

FiringDoors count_firing_door_records(const std::vector<TriggerGroup>& groups, std::uint16_t chunk,
                                      const FlagReader& flag_set) {
  FiringDoors out;
  for (const auto& g : groups) {
    if (g.chunk != chunk) continue;
    // Set before the list lookup, so a chunk whose groups have no list in force gives {true, 0},
    // not {false, 0}.
    out.serves = true;
    if (const TriggerList* l = firing_list(g, flag_set)) {
      for (const auto& r : l->records) out.doors += r.kind == TriggerKind::Door;
    }
  }
  return out;
}

std::optional<std::uint32_t> actor_number_of_slot(const std::vector<npc::ActorRecord>& actors, std::uint32_t slot) {
  if (slot >= actors.size()) return std::nullopt;
  if (slot < 2) return slot;
  if (actors[slot].is_examine_spot()) return std::nullopt;
  std::uint32_t number = 2;
  // Counts the numbered slots before this one. With spots at 3 and 4, slot 5 gets 2 + 1 = 3.
  for (std::uint32_t s = 2; s < slot; ++s) number += !actors[s].is_examine_spot();
  return number;
}

std::optional<std::uint32_t> actor_slot_of_number(const std::vector<npc::ActorRecord>& actors,
                                                  std::uint32_t number) {
  // Numbers 0 and 1 are their own slots, but the slot must still exist.
  if (number < 2) return number < actors.size() ? std::optional<std::uint32_t>(number) : std::nullopt;
  std::uint32_t next = 2;
  for (std::uint32_t s = 2; s < actors.size(); ++s) {
    if (actors[s].is_examine_spot()) continue;
    if (next == number) return s;
    ++next;
  }
  return std::nullopt;
}

}  // namespace tw::core::trigger
