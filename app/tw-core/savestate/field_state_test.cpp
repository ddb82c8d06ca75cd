/*
 * Runs parse_field_state over a table of good and bad texts, then moves the process-wide game
 * addresses through a made-up layout and back. The second test shares those addresses with the
 * rest of the process, so it needs them to be retail at the start and restores them at the end.
 */
#include "tw-core/savestate/field_state.hpp"

#include <gtest/gtest.h>

#include "tw-core/layout/layout.hpp"

namespace tw::core::savestate {
namespace {

TEST(FieldStateText, Parses) {
  FieldState full;
  full.cur = 1;
  full.ids = {0, 1, 65535, 3};
  full.loaded = {true, true, false, true};
  full.mode = 2;
  FieldState waiting = full;
  // For "128 255 256": 128 and 255 both have bit 7 set, and 256 doesn't fit a byte, so the mode
  // falls back to 0.
  waiting.warp_waiting = true;
  waiting.transition = true;
  waiting.mode = 0;
  struct Case {
    const char* text;
    std::optional<FieldState> expected;
  };
  const Case cases[] = {
      {"1 0,1,65535,3 1,1,0,1 0 0 2", full},
      {"  +1\t0,1,65535,3 1,1,0,1 0 0 2 extra\n", full},
      {"1 0,1,65535,3 1,yes,0,1 128 255 256", waiting},  // any loaded entry but "0" is true
      {"1 0,1,65535,3 1,1,0,1 x 128 y", [&] {
         // x and y aren't numbers, which counts as 0 for these optional tokens and doesn't fail
         // the parse.
         FieldState s = full;
         s.transition = true;
         s.mode = 0;
         return s;
       }()},
      {"1 0,1,65535,3 1,1,0,1", [&] {
         FieldState s = full;
         s.mode = 0;
         return s;
       }()},
      {"1 0,1,65535 1,1,0,1 0 0 2", std::nullopt},
      {"1 0,1,65535,3 1,1,0 0 0 2", std::nullopt},
      {"-1 0,1,65535,3 1,1,0,1 0 0 2", std::nullopt},
      {"4294967296 0,1,65535,3 1,1,0,1", std::nullopt},
      {"1 0,1,x,3 1,1,0,1", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_field_state(c.text), c.expected) << c.text;
}

TEST(GameAddressesTest, RelocatedThroughALayoutAndBack) {
  const GameAddresses retail;
  EXPECT_EQ(current_game_addresses(), retail);
  EXPECT_EQ(page_read_ranges(retail), (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{0x801CE810, 16}}));

  layout::Layout moved;
  // Moves addresses in the range up by 0x100, so 0x801CE800 becomes 0x801CE900.
  moved.main.push_back(layout::AddressRange{0x801CE000, 0x801FE000, 0x100});
  // Declares nine words, of which page_read_ranges asks for 5.
  moved.event_flags_hi = layout::TableDecl{true, 0x801F0000, 9};
  relocate_game_addresses(&moved);
  const GameAddresses a = current_game_addresses();
  EXPECT_EQ(a.chunk_slots, 0x801CE900u);
  EXPECT_EQ(a.knight, 0x80146600u);  // outside every range
  EXPECT_EQ(a.flags, 0x801CE910u);
  EXPECT_EQ(a.script_state, 0x801FD728u);
  EXPECT_EQ(a.loaded_pack, 0x801FDBE4u);
  EXPECT_EQ(a.pack_request, 0x801D7438u);
  EXPECT_EQ(a.upper_flags, (FlagArea{0x801F0000, 9}));
  EXPECT_EQ(page_read_ranges(a),
            (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{0x801CE910, 16}, {0x801F0000, 5}}));

  relocate_game_addresses(nullptr);
  EXPECT_EQ(current_game_addresses(), retail);
}

}  // namespace
}  // namespace tw::core::savestate
