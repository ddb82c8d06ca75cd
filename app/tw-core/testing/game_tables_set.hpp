#pragma once
// Every file the game-table loader reads, written from the formats with the
// game-data builders: the executable's tables (items with their texts, the
// toy roster, the party templates, the scripted battles and, when the cross
// assembler was there, the growth code), ovr/2 (shop lists), ovr/4 (drop
// remap, RAM pointer list), two ghost.npc copies with different T (sys/9 at
// 0x40, sys/10 at 0x80), the 110 enemy files enemy/2 to enemy/111 and the 73
// toy files toy/0 to toy/72.
//
// Values worth checking: item row r is named "Item r" and costs 10 × r; enemy
// N is "Enemy N" at level N with N gold (31, 53 and 79 have the 21-byte
// name field); zone 5 names enemy 7 in two pairs and story battle 0x105 names
// it too; shop i sells items i + 1 and i + 2; toy n has legacy id n.

#include <map>
#include <string>

#include "tw-core/bytes/bytes.hpp"
#include "tw-core/testing/disc_builder.hpp"
#include "tw-core/testing/gamedata_builders.hpp"

namespace tw::core::testing {

struct GameTablesSet {
  GameExeTables exe;
  std::map<std::string, Bytes> files;  // by file id, every file but the executable

  // The executable and every file on the disc.
  DiscBuilder& apply(DiscBuilder& disc) const;
};

GameTablesSet full_game_tables_set();

}  // namespace tw::core::testing
