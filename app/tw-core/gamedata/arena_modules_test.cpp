#include "tw-core/gamedata/arena_modules.hpp"

#include <gtest/gtest.h>

#include "tw-core/testing/gamedata_builders.hpp"

namespace tw::core::gamedata {
namespace {

using testing::EnemyFileSpec;
using testing::EnemyScriptRecord;

// Action numbers: 0 and 1 two known routines, 2 an unknown one in the window,
// 3 a routine outside the window, 4 module 20's moved entry.
const std::vector<std::uint32_t> kPointers = {0x8014F004, 0x8014F00C, 0x8014F008, 0x80160000, 0x8014F014};

EnemyScriptRecord action(std::uint16_t a) { return {1, 0, 0, 0, a, 0, 0}; }

// The profile section (the file from P on) of a spec.
Bytes section(EnemyFileSpec spec) {
  Bytes file = testing::enemy_file(spec);
  return Bytes(file.begin() + spec.profile_offset, file.end());
}

TEST(EnemyModuleMask, AndsTheModulesOfEveryRoutineInTheWindow) {
  EXPECT_EQ(module_entry_rows()[0].mask, 0x02180F80u);
  EXPECT_EQ(module_entry_rows()[1].mask, 0x00100040u);
  const EnemyScriptRecord zero{};
  struct Case {
    const char* what;
    unsigned e;
    std::array<std::uint16_t, 6> scr;
    std::map<std::uint16_t, std::vector<EnemyScriptRecord>> lists;
    std::uint32_t mask;
  };
  std::vector<EnemyScriptRecord> forty_outside(40, action(3));
  std::vector<EnemyScriptRecord> forty_one = forty_outside;
  forty_one.push_back(action(2));
  const Case cases[] = {
      {"module 20 alone", 0, {0, 0, 0, 0, 0, 0}, {{0, {action(0), action(1)}}}, 0x00100000},
      {"the same with E = 1", 1, {0, 0, 0, 0, 0, 0}, {{0, {action(0), action(1)}}}, 0x00100000},
      {"an unknown routine", 0, {0, 0, 0, 0, 0, 0}, {{0, {action(0), action(2)}}}, 0},
      {"outside the window", 0, {0, 0, 0, 0, 0, 0}, {{0, {action(3)}}}, kAnyModule},
      {"past the pointer list", 0, {0, 0, 0, 0, 0, 0}, {{0, {action(9)}}}, kAnyModule},
      {"empty lists", 0, {0, 0, 0, 0, 0, 0}, {}, kAnyModule},
      {"two lists", 0, {0, 14 * 3, 0, 0, 0, 0}, {{0, {action(0)}}, {14 * 3, {action(1)}}}, 0x00100000},
      {"a zero record ends a list", 0, {0, 14 * 3, 0, 0, 0, 0},
       {{0, {action(0), zero, action(2)}}, {14 * 3, {action(1)}}}, 0x00100000},
      {"a list past the end", 0, {0, 4000, 0, 0, 0, 0}, {{0, {action(0)}}}, 0x02180F80},
      {"40 records at most", 0, {0, 0, 0, 0, 0, 0}, {{0, forty_one}}, kAnyModule},
      {"the 40th still counts", 0, {0, 0, 0, 0, 0, 0}, {{0, forty_outside}}, kAnyModule},
  };
  for (const auto& c : cases) {
    EnemyFileSpec spec{.name_extension = c.e, .scr = c.scr, .lists = c.lists};
    EXPECT_EQ(enemy_module_mask(section(spec), c.e, kPointers, {}), c.mask) << c.what;
  }
  // The 40th record is read: an unknown routine there makes the mask 0.
  std::vector<EnemyScriptRecord> last = forty_outside;
  last.back() = action(2);
  EXPECT_EQ(enemy_module_mask(section({.lists = {{0, last}}}), 0, kPointers, {}), 0u);
  // No pointer list: nothing counts.
  EXPECT_EQ(enemy_module_mask(section({.lists = {{0, {action(0)}}}}), 0, {}, {}), kAnyModule);
  // A section too short for the scr values reads none.
  EXPECT_EQ(enemy_module_mask(Bytes(100), 0, kPointers, {}), kAnyModule);
}

TEST(EnemyModuleMask, AMovedOverlayIsFoundThroughTheEntryMap) {
  auto l = std::make_shared<layout::Layout>();
  l->ovr[20] = {{0x8014F000, 0x8014F010, 0x10}};
  release::BootExe exe;
  exe.layout = l;
  const auto table = read_ovr4_pointer_table(exe, testing::drop_overlay({}, kPointers));
  ASSERT_EQ(table.pointers, kPointers);
  const Bytes s = section({.lists = {{0, {action(4)}}}});
  EXPECT_EQ(enemy_module_mask(s, 0, table.pointers, table.entries), 0x00100000u);
  EXPECT_EQ(enemy_module_mask(s, 0, table.pointers, {}), 0u);  // the built-in rows don't know 0x8014F014
  // Module 20 no longer has an entry at 0x8014F00C.
  EXPECT_EQ(enemy_module_mask(section({.lists = {{0, {action(1)}}}}), 0, table.pointers, table.entries),
            0x00000040u);
}

}  // namespace
}  // namespace tw::core::gamedata
