#pragma once
// The Play tests' game: a console program drawing 320 x 240 at 60 frames a
// second, with the frame count as a row of 16 cells along the top (bit 15
// first, lit white = 1, else dark grey) and a 32 x 32 yellow block on dark
// blue that pad 1's directions move by 2 pixels a frame. It keeps the count
// and the block's place as three words at kPlayGameState. Holding L1, R1, L2
// and R2 together makes it run an instruction the console doesn't have.

#include <cstdint>
#include <optional>

#include "tw-core/bytes/bytes.hpp"
#include "tw-core/testing/disc_builder.hpp"

namespace tw::core::testing {

inline constexpr std::uint32_t kPlayGameAddress = 0x801C0000;  // loaded and started here
inline constexpr std::uint32_t kPlayGameState = 0x80100000;    // frame, block x, block y
inline constexpr std::uint32_t kPlayGameWidth = 320;
inline constexpr std::uint32_t kPlayGameHeight = 240;
inline constexpr std::uint32_t kPlayGameBlock = 32;
// The block's first place, its top-left corner.
inline constexpr std::uint32_t kPlayGameStartX = 144;
inline constexpr std::uint32_t kPlayGameStartY = 104;
// Colours as 8-bit RGB.
inline constexpr std::uint32_t kPlayGameBackground = 0x102040;
inline constexpr std::uint32_t kPlayGameBlockColour = 0xFFFF00;
// The counter's cells: bit 15 - i at x = 32 + 16 i, 14 wide, rows 2 to 11.
inline constexpr std::uint32_t kPlayGameCounterX = 32;
inline constexpr std::uint32_t kPlayGameCounterY = 2;

// The compiled program, none when the cross compiler was missing at build time.
std::optional<Bytes> play_game_code();

// A USA-shaped disc whose boot executable runs the game, none without the
// program. Callers add what else they need (a CRC, files).
std::optional<DiscBuilder> play_game_disc();

}  // namespace tw::core::testing
