#pragma once
// The two trigger tables of a pack's D section: per chunk, flag-guarded lists
// of trigger records (doors, flag set and clear spots, talk triggers), where
// the first list whose flag holds is the one in force; and actor numbers, by
// which talk records name actors.

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "tw-core/bytes/bytes.hpp"
#include "tw-core/npc/pack_header.hpp"

namespace tw::core::trigger {

inline constexpr std::uint32_t kMaxTriggerGroups = 1024;
inline constexpr std::uint32_t kMaxTriggerLists = 1024;
inline constexpr std::uint32_t kMaxListRecords = 4096;
// The word where a record's x would be ends the list.
inline constexpr std::uint16_t kListEnd = 0x7FFF;
inline constexpr std::uint32_t kDoorRecordSize = 16;
inline constexpr std::uint32_t kShortRecordSize = 8;

enum class TriggerKind : std::uint8_t { Door, Set, Clear, Talk, Other };

inline constexpr std::uint16_t kTypeSet = 8;
inline constexpr std::uint16_t kTypeClear = 9;
inline constexpr std::uint16_t kTypeTalk = 10;

// A type word below 8 as a signed value makes a 16-byte door record.
inline bool is_door_type(std::uint16_t type) { return static_cast<std::int16_t>(type) < 8; }
TriggerKind kind_of_type(std::uint16_t type);

// Whether a chunk-local x or z lies inside the chunk: -2048..2047.
constexpr bool inside_chunk(std::int64_t v) { return v >= -2048 && v <= 2047; }

// One trigger record; only the fields of its kind mean anything.
struct TriggerRecord {
  std::uint32_t at = 0;  // its D offset, when read from a pack
  TriggerKind kind = TriggerKind::Other;
  std::int16_t x = 0;
  std::int16_t z = 0;
  // door
  std::uint16_t facing = 0;
  std::uint16_t to = 0;
  std::int16_t tx = 0;
  std::int16_t tz = 0;
  std::uint16_t flags = 0;
  std::uint8_t pack = 0;
  std::uint8_t music = 0;
  // set, clear
  std::uint16_t flag = 0;
  // talk
  std::uint16_t actor = 0;
  // other
  std::uint16_t typ = 0;
  std::uint16_t arg = 0;

  std::uint32_t size() const { return kind == TriggerKind::Door ? kDoorRecordSize : kShortRecordSize; }
  // The type word as the file holds it.
  std::uint16_t type_word() const;

  friend bool operator==(const TriggerRecord&, const TriggerRecord&) = default;
};

struct TriggerList {
  std::uint32_t at = 0;  // D offset of its flag word
  std::uint16_t flag = 0;
  std::vector<TriggerRecord> records;
  friend bool operator==(const TriggerList&, const TriggerList&) = default;
};

struct TriggerGroup {
  std::uint32_t at = 0;  // D offset of its chunk word
  std::uint16_t chunk = 0;
  std::uint8_t table = 0;  // 0 for table 1, 1 for table 2 ("pass")
  std::vector<TriggerList> lists;
  friend bool operator==(const TriggerGroup&, const TriggerGroup&) = default;
};

// The record at D offset `at`: its first 6 bytes, then 16 bytes for a door
// and 8 otherwise, must lie inside the bytes.
std::optional<TriggerRecord> read_trigger_record(ByteSpan dsec, std::uint64_t at);

// The whole table at `offset` or nothing: a partial table is never returned.
std::optional<std::vector<TriggerGroup>> parse_trigger_table(ByteSpan dsec, std::uint64_t offset, std::uint8_t table);
// Table 1 at 16n + 6, then table 2 when the word at 16n + 4 is positive as a
// signed value; nothing when either fails.
std::optional<std::vector<TriggerGroup>> parse_trigger_tables(ByteSpan dsec, std::uint64_t actor_count);
// Both tables of a pack; empty when they do not parse.
std::vector<TriggerGroup> pack_trigger_tables(const npc::NpcPackHeader& header, ByteSpan pack);
// The byte length of the table at `offset`.
std::optional<std::uint64_t> trigger_table_size(ByteSpan dsec, std::uint64_t offset);
std::uint64_t trigger_table_size(const std::vector<TriggerGroup>& groups);

// Door records in all groups and lists.
std::uint32_t count_long_trigger_records(const std::vector<TriggerGroup>& groups);

// Whether a story flag is set.
using FlagReader = std::function<bool(std::uint16_t)>;

// The records of the list that fires (the first whose flag is 0 or set) in
// every group serving the chunk.
std::uint32_t count_firing_trigger_records(const std::vector<TriggerGroup>& groups, std::uint16_t chunk,
                                           const FlagReader& flag_set);
struct FiringDoors {
  bool serves = false;  // some group serves the chunk
  std::uint32_t doors = 0;
  friend bool operator==(const FiringDoors&, const FiringDoors&) = default;
};
FiringDoors count_firing_door_records(const std::vector<TriggerGroup>& groups, std::uint16_t chunk,
                                      const FlagReader& flag_set);

// Actor numbers: slots 0 and 1 are 0 and 1; from slot 2 on every record that
// is not an examine spot takes the next number, spots take none.
std::optional<std::uint32_t> actor_number_of_slot(const std::vector<npc::ActorRecord>& actors, std::uint32_t slot);
std::optional<std::uint32_t> actor_slot_of_number(const std::vector<npc::ActorRecord>& actors, std::uint32_t number);

}  // namespace tw::core::trigger
