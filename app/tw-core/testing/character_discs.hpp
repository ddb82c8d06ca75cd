#pragma once
// A disc with characters to bring and a cell to put them on, for tests of the
// character and actor commands:
//   npc/4  serves chunk 2 (a door in chunk 1 leads there): people in slots 2
//          and 3 wearing its one model, an examine spot in slot 4, all at
//          home on chunk 2; room for three added records where its trigger
//          table 2 was
//   npc/5  slot 2 an animated character, slot 3 the same look again, slot 4 a
//          still one, slot 5 without a model
//   sys/2, sys/7  16-bit system images at VRAM x 512 and 576, all zero
//   chunk 2  floor at -100 but for cells 90 and 91 of rows 90 and 91
// and a character file whose one 2 x 2 texture lands inside sys/7.

#include <cstdint>

#include "tw-core/bytes/bytes.hpp"
#include "tw-core/testing/disc_builder.hpp"

namespace tw::core::testing {

inline constexpr std::uint32_t kCharacterDiscTarget = 4;  // the pack characters are brought into
inline constexpr std::uint32_t kCharacterDiscSource = 5;  // the pack they come from
inline constexpr std::uint32_t kCharacterDiscChunk = 2;
inline constexpr std::uint32_t kCharacterDiscBlockedCell = 90;  // col and row

DiscBuilder character_disc(ReleaseId release = ReleaseId::Usa);

// npc/4 and npc/5 of that disc, and a 64 x 256 16-bit system image at (x, 0), all zero.
Bytes character_target_pack();
Bytes character_source_pack();
Bytes blank_system_image(std::uint16_t x);

// "Wanderer", animated, its texture the words red, green, blue, white at VRAM
// (580, 10): pixel (4, 10) of sys/7.
Bytes wanderer_character_file();

}  // namespace tw::core::testing
