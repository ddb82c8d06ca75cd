#pragma once
// Every decoded game table of one source, read in one pass: the ovr/4 pointer
// list, the encounter tables, the 110 enemy profiles with where each appears,
// items and the drop remap, toys, shops and growth. Built once and shared
// read-only.

#include <cstdint>
#include <memory>
#include <vector>

#include "tw-core/error/edit_error.hpp"
#include "tw-core/gamedata/encounters.hpp"
#include "tw-core/gamedata/enemies.hpp"
#include "tw-core/gamedata/growth.hpp"
#include "tw-core/gamedata/items.hpp"
#include "tw-core/gamedata/locations.hpp"
#include "tw-core/gamedata/shops.hpp"
#include "tw-core/gamedata/templates.hpp"
#include "tw-core/gamedata/toys.hpp"

namespace tw::core::gamedata {

struct GameTables {
  std::vector<EnemyProfile> enemies;  // enemy/2 to enemy/111, each with its appearances
  ItemTable items;                    // the item rows and the drop remap
  ToyTables toys;
  ShopTable shops;
  EncounterTables encounters;
  GrowthTable growth;
  LevelUpRule level_up_rule;  // the rule the growth table shows, as the levelling uses it

  friend bool operator==(const GameTables&, const GameTables&) = default;
};

using SharedGameTables = std::shared_ptr<const GameTables>;

// Where enemy `enemy` (compared as a byte) appears: zones (scanning each
// zone's pairs up to the first whose first enemy is 0), story battles naming
// it with a count, scripted battles of its species; sorted by area (stable),
// one record per area.
std::vector<EnemyHome> enemy_appearances(const EncounterTables& encounters, std::uint16_t enemy);

// Every table of the source, or the first error met. Text rooms are measured
// in `base_exe`, the disc's own executable.
EditResult<GameTables> load_game_tables(const GameDataSource& source, const release::BootExe& base_exe);

}  // namespace tw::core::gamedata
