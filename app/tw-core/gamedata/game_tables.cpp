#include "tw-core/gamedata/game_tables.hpp"

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "tw-core/disc/image.hpp"
#include "tw-core/fs/file_table.hpp"

namespace tw::core::gamedata {
namespace {

// The files the loader reads, in a fixed order: ovr/2, ovr/4, sys/9, sys/10,
// enemy/2 to enemy/111, toy/0 to toy/72.
constexpr std::size_t kFirstEnemySlot = 4;
constexpr std::size_t kFirstToySlot = kFirstEnemySlot + (kLastEnemy - kFirstEnemy + 1);
constexpr std::size_t kTableFileCount = kFirstToySlot + kToyFileCount;

// A decimal number written the way file ids write it (no sign, no leading zero).
std::optional<unsigned> id_number(std::string_view digits) {
  if (digits.empty() || digits.size() > 3 || (digits.size() > 1 && digits[0] == '0')) return std::nullopt;
  unsigned n = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    n = 10 * n + static_cast<unsigned>(c - '0');
  }
  return n;
}

// The slot of a file id among the files the loader reads; none for any other id.
std::optional<std::size_t> table_file_slot(std::string_view id) {
  if (id.starts_with("enemy/")) {
    const auto n = id_number(id.substr(6));
    if (!n || *n < kFirstEnemy || *n > kLastEnemy) return std::nullopt;
    return kFirstEnemySlot + (*n - kFirstEnemy);
  }
  if (id.starts_with("toy/")) {
    const auto n = id_number(id.substr(4));
    if (!n || *n >= kToyFileCount) return std::nullopt;
    return kFirstToySlot + *n;
  }
  static constexpr std::array<std::string_view, kFirstEnemySlot> kFixed = {"ovr/2", "ovr/4", "sys/9", "sys/10"};
  for (std::size_t i = 0; i < kFixed.size(); ++i) {
    if (id == kFixed[i]) return i;
  }
  return std::nullopt;
}

// The files the loader reads, each read once up front and then served from
// memory: the readers look a file up by id for its size and again for every
// range. Read as fs::read_game_file reads them (the staged copy, else the
// whole sectors of the first table row with the id), the table walked once
// instead of searched per id. A file that can't be read is left out with its
// error, which comes where the load meets it.

struct ReadAhead {
  overlay::StagedFiles files;
  std::map<std::string, CoreError, std::less<>> failed;
  std::array<SharedBytes, kTableFileCount> by_slot{};  // the same bytes by slot; null when left out
};

std::string table_file_id(std::size_t slot) {
  static constexpr std::array<const char*, kFirstEnemySlot> kFixed = {"ovr/2", "ovr/4", "sys/9", "sys/10"};
  if (slot < kFirstEnemySlot) return kFixed[slot];
  if (slot < kFirstToySlot) return "enemy/" + std::to_string(kFirstEnemy + (slot - kFirstEnemySlot));
  return "toy/" + std::to_string(slot - kFirstToySlot);
}

ReadAhead read_table_files(const GameDataSource& source) {
  ReadAhead out;
  if (source.disc.staged != nullptr) out.files = *source.disc.staged;
  // The first table row of each id, the table walked once.
  std::array<const fs::FileEntry*, kTableFileCount> first{};
  for (const fs::FileEntry& entry : source.disc.table.entries) {
    if (const auto slot = table_file_slot(entry.id); slot && first[*slot] == nullptr) first[*slot] = &entry;
  }
  for (std::size_t slot = 0; slot < kTableFileCount; ++slot) {
    std::string id = table_file_id(slot);
    if (const SharedBytes* staged = overlay::staged_lookup(&out.files, id)) {
      out.by_slot[slot] = *staged;
      continue;
    }
    const fs::FileEntry* entry = first[slot];
    if (entry == nullptr) {
      out.failed.insert_or_assign(id, CoreError::disc_file_not_found(id));
      continue;
    }
    auto bytes = source.disc.image.read_sectors(entry->lba, 0, std::uint64_t{entry->sectors} * disc::kUserDataSize);
    if (bytes) {
      out.by_slot[slot] = std::make_shared<const Bytes>(std::move(*bytes));
      out.files.insert_or_assign(std::move(id), out.by_slot[slot]);
    } else {
      out.failed.insert_or_assign(std::move(id), std::move(bytes.error()));
    }
  }
  return out;
}

// enemy/N decoded from its bytes read up front, as load_enemy_profile reads
// it through the source (whose reads this spares); a file left out of the
// read-ahead goes through the source for its error.
EditResult<EnemyProfile> enemy_from_file(const GameDataSource& source, const ReadAhead& ahead, std::uint16_t n,
                                         const Ovr4Pointers& pointers, bool wide) {
  const SharedBytes& file = ahead.by_slot[kFirstEnemySlot + (n - kFirstEnemy)];
  if (file == nullptr) return load_enemy_profile(source, n, pointers.pointers, pointers.entries);
  const ByteSpan bytes = *file;
  const std::uint32_t p = bytes.size() >= 28 ? load_u32le(bytes.data() + 24) : 0xFFFFFFFF;
  if (bytes.size() < std::uint64_t{p} + kEnemyProfileSize) {
    return edit_error("DATA_BAD_FORMAT", "enemy/{}: profile offset {:#x} is past the end", n, p);
  }
  return read_enemy_profile(n, static_cast<std::uint32_t>(bytes.size()), p, bytes.subspan(p), pointers.pointers,
                            pointers.entries, wide);
}

// Sorted by area (stable), one record per area.
void settle(std::vector<EnemyHome>& homes) {
  std::stable_sort(homes.begin(), homes.end(), [](const EnemyHome& a, const EnemyHome& b) { return a.area < b.area; });
  homes.erase(std::unique(homes.begin(), homes.end(),
                          [](const EnemyHome& a, const EnemyHome& b) { return a.area == b.area; }),
              homes.end());
}

// The appearances of every enemy byte at once, in one pass over the tables.
std::array<std::vector<EnemyHome>, 256> all_enemy_appearances(const EncounterTables& encounters) {
  std::array<std::vector<EnemyHome>, 256> out;
  for (const ZoneRecord& zone : encounters.zones) {
    std::array<bool, 256> named{};
    for (const BytePair& pair : zone.pairs) {
      if (pair[0] == 0) break;
      for (const std::uint8_t e : pair) {
        if (!named[e]) out[e].push_back({zone.id, zone.arena, zone.module});
        named[e] = true;
      }
    }
  }
  for (const StoryBattle& battle : encounters.story) {
    std::array<bool, 256> named{};
    for (const BytePair& slot : battle.formation) {
      if (slot[1] == 0 || named[slot[0]]) continue;
      named[slot[0]] = true;
      out[slot[0]].push_back({battle.id, battle.arena, battle.module});
    }
  }
  for (const ScriptedBattle& battle : encounters.scripted) {
    out[battle.species].push_back({battle.map, battle.arena, battle.module});
  }
  for (auto& homes : out) settle(homes);
  return out;
}

}  // namespace

std::vector<EnemyHome> enemy_appearances(const EncounterTables& encounters, std::uint16_t enemy) {
  const auto e = static_cast<std::uint8_t>(enemy);
  std::vector<EnemyHome> out;
  for (const ZoneRecord& zone : encounters.zones) {
    for (const BytePair& pair : zone.pairs) {
      if (pair[0] == 0) break;
      if (pair[0] == e || pair[1] == e) {
        out.push_back({zone.id, zone.arena, zone.module});
        break;
      }
    }
  }
  for (const StoryBattle& battle : encounters.story) {
    const bool named = std::any_of(battle.formation.begin(), battle.formation.end(),
                                   [&](const BytePair& slot) { return slot[0] == e && slot[1] != 0; });
    if (named) out.push_back({battle.id, battle.arena, battle.module});
  }
  for (const ScriptedBattle& battle : encounters.scripted) {
    if (battle.species == e) out.push_back({battle.map, battle.arena, battle.module});
  }
  settle(out);
  return out;
}

EditResult<GameTables> load_game_tables(const GameDataSource& given, const release::BootExe& base_exe) {
  const ReadAhead ahead = read_table_files(given);
  const overlay::StagedFiles& files = ahead.files;
  const GameDataSource source{fs::DiscView{given.disc.image, given.disc.table, &files}, given.exe};
  const SharedBytes* ovr4_file = overlay::staged_lookup(&files, "ovr/4");
  if (ovr4_file == nullptr) return std::unexpected(EditError::from(ahead.failed.at("ovr/4")));
  const ByteSpan ovr4 = **ovr4_file;
  const Ovr4Pointers pointers = read_ovr4_pointer_table(source.exe, ovr4);

  GameTables out;
  auto encounters = read_encounter_tables(source);
  if (!encounters) return std::unexpected(std::move(encounters.error()));
  out.encounters = std::move(*encounters);

  const auto homes = all_enemy_appearances(out.encounters);
  const bool wide = wide_text(source.exe);
  out.enemies.reserve(kLastEnemy - kFirstEnemy + 1);
  for (std::uint16_t n = kFirstEnemy; n <= kLastEnemy; ++n) {
    auto profile = enemy_from_file(source, ahead, n, pointers, wide);
    if (!profile) return std::unexpected(std::move(profile.error()));
    profile->homes = homes[static_cast<std::uint8_t>(n)];
    out.enemies.push_back(std::move(*profile));
  }

  auto items = read_item_table(source.exe, base_exe, ovr4);
  if (!items) return std::unexpected(std::move(items.error()));
  out.items = std::move(*items);

  auto toys = read_toy_roster(source, base_exe);
  if (!toys) return std::unexpected(std::move(toys.error()));
  out.toys = std::move(*toys);

  auto shops = read_shop_table(source);
  if (!shops) return std::unexpected(std::move(shops.error()));
  out.shops = std::move(*shops);

  auto growth = read_growth_values(source.exe);
  if (!growth) return std::unexpected(std::move(growth.error()));
  out.growth = growth_table(*growth, wide_text(source.exe));
  out.level_up_rule = growth->rule;
  return out;
}

}  // namespace tw::core::gamedata
