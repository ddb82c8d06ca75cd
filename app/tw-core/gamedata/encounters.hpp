#pragma once
// The encounter tables: species records, zones and story battles of table T
// in ghost.npc (sys/9, mirrored in sys/10), the two scripted battles and the
// arena module of each encounter in the executable, and the behaviour word a
// Brimvale base gives each story battle.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tw-core/bytes/bytes.hpp"
#include "tw-core/error/edit_error.hpp"
#include "tw-core/gamedata/locations.hpp"
#include "tw-core/json/fields.hpp"

namespace tw::core::gamedata {

inline constexpr std::uint32_t kGhostHeaderSize = 36;  // T is the u32 at bytes 32 to 35
inline constexpr std::uint32_t kGhostTableSize = 4544;
inline constexpr std::uint32_t kSpeciesCount = 128;
inline constexpr std::uint32_t kSpeciesRecordSize = 5;
inline constexpr std::uint32_t kZonesOffset = 640;
inline constexpr std::uint32_t kZoneCount = 244;
inline constexpr std::uint32_t kZoneRecordSize = 13;
inline constexpr std::uint32_t kStoryOffset = 3968;
inline constexpr std::uint16_t kFirstStoryBattle = 0x100;
inline constexpr std::uint32_t kStoryCount = 64;
inline constexpr std::uint32_t kStoryRecordSize = 9;
inline constexpr std::uint32_t kScriptedBattlesCount = 2;
inline constexpr std::uint32_t kScriptedRecordSize = 8;
inline constexpr std::uint8_t kDefaultArenaModule = 6;

using BytePair = std::array<std::uint8_t, 2>;

struct SpeciesRecord {
  std::uint8_t id = 0;
  std::array<std::uint8_t, 4> group{};
  std::uint8_t level = 0;
  friend bool operator==(const SpeciesRecord&, const SpeciesRecord&) = default;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<SpeciesRecord>("SpeciesRecord", field("id", &SpeciesRecord::id),
                                 field("group", &SpeciesRecord::group), field("level", &SpeciesRecord::level));
  }
};

struct ZoneRecord {
  std::uint16_t id = 0;
  std::array<BytePair, 5> pairs{};  // (first enemy, second enemy)
  std::uint8_t arena = 0;
  std::uint8_t flags = 0;  // the field music
  std::uint8_t area = 0;
  std::uint8_t module = kDefaultArenaModule;
  friend bool operator==(const ZoneRecord&, const ZoneRecord&) = default;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<ZoneRecord>("ZoneRecord", field("id", &ZoneRecord::id), field("pairs", &ZoneRecord::pairs),
                              field("arena", &ZoneRecord::arena), field("flags", &ZoneRecord::flags),
                              field("area", &ZoneRecord::area), field("module", &ZoneRecord::module));
  }
};

struct StoryBattle {
  std::uint16_t id = 0;  // 0x100 to 0x13F
  std::array<BytePair, 3> formation{};  // (enemy, count)
  std::uint8_t arena = 0;
  std::uint8_t flags = 0;
  std::uint8_t area = 0;
  std::uint8_t module = kDefaultArenaModule;
  std::optional<std::uint32_t> behaviour;
  friend bool operator==(const StoryBattle&, const StoryBattle&) = default;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<StoryBattle>("StoryBattle", field("id", &StoryBattle::id),
                               field("formation", &StoryBattle::formation), field("arena", &StoryBattle::arena),
                               field("flags", &StoryBattle::flags), field("area", &StoryBattle::area),
                               field("module", &StoryBattle::module), field("behaviour", &StoryBattle::behaviour));
  }
};

struct ScriptedBattle {
  std::uint16_t map = 0;
  std::uint8_t arena = 0;
  std::uint8_t species = 0;
  std::uint32_t area = 0;
  std::uint8_t module = kDefaultArenaModule;
  friend bool operator==(const ScriptedBattle&, const ScriptedBattle&) = default;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<ScriptedBattle>("ScriptedBattle", field("map", &ScriptedBattle::map),
                                  field("arena", &ScriptedBattle::arena), field("species", &ScriptedBattle::species),
                                  field("area", &ScriptedBattle::area), field("module", &ScriptedBattle::module));
  }
};

struct EncounterTables {
  std::string file = "sys/9";
  std::uint32_t table_offset = 0;
  std::string mirror = "sys/10";
  std::uint32_t mirror_offset = 0;
  bool mirror_identical = false;
  std::uint32_t tail_len = 0;
  std::vector<SpeciesRecord> species;
  std::vector<ZoneRecord> zones;
  std::vector<StoryBattle> story;
  std::vector<ScriptedBattle> scripted;

  friend bool operator==(const EncounterTables&, const EncounterTables&) = default;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    using E = EncounterTables;
    return record<E>("EncounterTables", field("file", &E::file), field("tableOffset", &E::table_offset),
                     field("mirror", &E::mirror), field("mirrorOffset", &E::mirror_offset),
                     field("mirrorIdentical", &E::mirror_identical), field("tailLen", &E::tail_len),
                     field("species", &E::species), field("zones", &E::zones), field("story", &E::story),
                     field("scripted", &E::scripted));
  }
};

// T of a ghost.npc copy, checked to leave the whole table before the end
// (DATA_BAD_FORMAT "{id} is too short for a ghost.npc header",
// "{id}: table T at {:#x} runs past the file").
EditResult<std::uint32_t> ghost_table_offset(std::string_view id, ByteSpan file);

// The arena module an encounter loads: zones 71–243 and story battles
// 0x100–0x124 from the executable's module tables, every other id (and a byte
// outside the executable) 6.
std::uint8_t arena_module_of(const release::BootExe& exe, std::uint16_t id);

// The behaviour word of story battle 0x100 + index from a base's
// `battleFlags` table; none without one or outside the executable.
std::optional<std::uint32_t> story_behaviour(const release::BootExe& exe, std::uint32_t index);

// The enemies a story formation fields: the counts up to the first slot
// without an enemy.
unsigned sum_present_slot_counts(const std::array<BytePair, 3>& formation);

// A battle with a behaviour word is solo when its bit 0 is set; one without is
// solo when it is 0x102 to 0x107.
bool is_solo_battle(const StoryBattle& battle);

// Both copies of ghost.npc and the executable's records.
EditResult<EncounterTables> read_encounter_tables(const release::BootExe& exe, ByteSpan sys9, ByteSpan sys10);
// The same with the copies read through the source (read errors keep their codes).
EditResult<EncounterTables> read_encounter_tables(const GameDataSource& source);

}  // namespace tw::core::gamedata
