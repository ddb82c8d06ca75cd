/*
 * Decodes the encounter tables from the two ghost.npc copies and completes them with bytes from
 * the executable. Each copy's table offset is checked before anything is decoded, and the records
 * themselves come from sys/9, while sys/10 is only compared with it. Zones, story battles and
 * scripted battles then get their arena module by id, and story battles also get an optional
 * behaviour word.
 */
#include "tw-core/gamedata/encounters.hpp"

#include <algorithm>
#include <cstring>

#include "tw-core/fs/read_file.hpp"

namespace tw::core::gamedata {

namespace {

// The id is added unreduced: zone 71 reads 0x801B75BC, and story battle 0x100 reads 0x801B766C
// from the base below.
constexpr std::uint32_t kZoneModuleBase = 0x801B7575;   // + zone id, zones 71 to 243
constexpr std::uint32_t kStoryModuleBase = 0x801B756C;  // + battle id, 0x100 to 0x124
constexpr std::uint16_t kFirstModuleZone = 71;
constexpr std::uint16_t kLastModuleStory = 0x124;

}  // namespace

EditResult<std::uint32_t> ghost_table_offset(std::string_view id, ByteSpan file) {
  if (file.size() < kGhostHeaderSize) return edit_error("DATA_BAD_FORMAT", "{} is too short for a ghost.npc header", id);
  const std::uint32_t t = load_u32le(file.data() + 32);
  if (!fits(file.size(), t, kGhostTableSize)) {
    return edit_error("DATA_BAD_FORMAT", "{}: table T at {:#x} runs past the file", id, t);
  }
  return t;
}

std::uint8_t arena_module_of(const release::BootExe& exe, std::uint16_t id) {
  std::uint32_t base = 0;
  // Ids 244 to 255 lie between the two ranges and take the default.
  if (id >= kFirstModuleZone && id < kZoneCount) {
    base = kZoneModuleBase;
  } else if (id >= kFirstStoryBattle && id <= kLastModuleStory) {
    base = kStoryModuleBase;
  } else {
    return kDefaultArenaModule;
  }
  // The base is relocated before the id is added, so the move is decided by the base and not by
  // the address of the byte itself.
  const std::uint32_t address = relocate_exe_address(exe, base) + id;
  auto offset = exe_offset(exe, address);
  return offset ? exe.bytes[*offset] : kDefaultArenaModule;
}

std::optional<std::uint32_t> story_behaviour(const release::BootExe& exe, std::uint32_t index) {
  if (!exe.layout || !exe.layout->battle_flags.present || index >= exe.layout->battle_flags.count) {
    return std::nullopt;
  }
  // Computed in 64 bits so that a high table address plus 4 * index can't wrap.
  const std::uint64_t address = std::uint64_t{exe.layout->battle_flags.address} + 4ull * index;
  if (address < exe.load_address) return std::nullopt;
  const std::uint64_t offset = address - exe.load_address + 2048;
  if (!fits(exe.bytes.size(), offset, 4)) return std::nullopt;
  return load_u32le(exe.bytes.data() + offset);
}

unsigned sum_present_slot_counts(const std::array<BytePair, 3>& f) {
  // Slots after a gap don't count: (5,1), (0,2), (5,1) gives 1.
  if (f[0][0] == 0) return 0;
  unsigned sum = f[0][1];
  if (f[1][0] != 0) {
    sum += f[1][1];
    if (f[2][0] != 0) sum += f[2][1];
  }
  return sum;
}

bool is_solo_battle(const StoryBattle& battle) {
  // A word that is present decides alone, even when it is 0 and the id lies in the fixed range.
  if (battle.behaviour) return (*battle.behaviour & 1) != 0;
  return battle.id >= 0x102 && battle.id <= 0x107;
}

EditResult<EncounterTables> read_encounter_tables(const release::BootExe& exe, ByteSpan sys9, ByteSpan sys10) {
  auto t = ghost_table_offset("sys/9", sys9);
  if (!t) return std::unexpected(t.error());
  auto t2 = ghost_table_offset("sys/10", sys10);
  if (!t2) return std::unexpected(t2.error());

  EncounterTables out;
  out.table_offset = *t;
  out.mirror_offset = *t2;
  // At least kGhostTableSize, as the offset check has shown, so the tail length below can't go
  // negative.
  const std::size_t span = sys9.size() - *t;
  // The comparison covers sys/9 from T to its end, tail included. The fit test must come first
  // because std::equal reads as many bytes from sys/10; extra bytes there are ignored.
  out.mirror_identical = fits(sys10.size(), *t2, span) && std::equal(sys9.begin() + *t, sys9.end(), sys10.begin() + *t2);
  out.tail_len = static_cast<std::uint32_t>(span - kGhostTableSize);

  // One size check covers the loops below: species fill 128 * 5 = 640 bytes, zones end at 640 +
  // 244 * 13 = 3812, and story battles end at 3968 + 64 * 9 = 4544.
  const std::uint8_t* table = sys9.data() + *t;
  out.species.resize(kSpeciesCount);
  for (std::uint32_t i = 0; i < kSpeciesCount; ++i) {
    const std::uint8_t* p = table + kSpeciesRecordSize * i;
    SpeciesRecord& r = out.species[i];
    r.id = static_cast<std::uint8_t>(i);
    std::copy_n(p, 4, r.group.begin());
    r.level = p[4];
  }
  out.zones.resize(kZoneCount);
  for (std::uint32_t i = 0; i < kZoneCount; ++i) {
    const std::uint8_t* p = table + kZonesOffset + kZoneRecordSize * i;
    ZoneRecord& z = out.zones[i];
    z.id = static_cast<std::uint16_t>(i);
    for (unsigned k = 0; k < 5; ++k) z.pairs[k] = {p[2 * k], p[2 * k + 1]};
    z.arena = p[10];
    z.flags = p[11];
    z.area = p[12];
    z.module = arena_module_of(exe, z.id);
  }
  out.story.resize(kStoryCount);
  for (std::uint32_t i = 0; i < kStoryCount; ++i) {
    const std::uint8_t* p = table + kStoryOffset + kStoryRecordSize * i;
    StoryBattle& b = out.story[i];
    b.id = static_cast<std::uint16_t>(kFirstStoryBattle + i);
    for (unsigned k = 0; k < 3; ++k) b.formation[k] = {p[2 * k], p[2 * k + 1]};
    b.arena = p[6];
    b.flags = p[7];
    b.area = p[8];
    b.module = arena_module_of(exe, b.id);
    b.behaviour = story_behaviour(exe, i);
  }
  // Failure here ends the whole read, whereas an unreachable module byte falls back to 6 and an
  // unreachable behaviour word to none.
  auto scripted = exe_table_at(exe, kScriptedBattlesAddress, kScriptedBattlesCount * kScriptedRecordSize);
  if (!scripted) return std::unexpected(scripted.error());
  for (std::uint32_t k = 0; k < kScriptedBattlesCount; ++k) {
    const std::uint8_t* p = scripted->data() + kScriptedRecordSize * k;
    ScriptedBattle s;
    s.map = load_u16le(p);
    s.arena = p[2];
    s.species = p[3];
    s.area = load_u32le(p + 4);
    // The map number serves as the encounter id, so map 0x0101 takes the module of story battle
    // 0x101.
    s.module = arena_module_of(exe, s.map);
    out.scripted.push_back(s);
  }
  return out;
}

EditResult<EncounterTables> read_encounter_tables(const GameDataSource& source) {
  auto sys9 = fs::read_game_file(source.disc, "sys/9");
  if (!sys9) return std::unexpected(EditError::from(sys9.error()));
  // Checked before sys/10 is read, so a malformed sys/9 is the error reported even if sys/10 can't
  // be read either.
  if (auto t = ghost_table_offset("sys/9", *sys9); !t) return std::unexpected(t.error());
  auto sys10 = fs::read_game_file(source.disc, "sys/10");
  if (!sys10) return std::unexpected(EditError::from(sys10.error()));
  return read_encounter_tables(source.exe, *sys9, *sys10);
}

}  // namespace tw::core::gamedata
