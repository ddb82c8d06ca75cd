// Seeds for the TIM export, import and palette target: 4-, 8- and 16-bit
// TIMs of the import's 4 x 2 size, and one with a CLUT of 20 words.

#include "fuzz_seeds.hpp"
#include "tw-core/testing/containers.hpp"

TW_FUZZ_SEEDS(tim_png) {
  using namespace tw::core::testing;
  const std::vector<std::uint16_t> clut16(32, 0x7C1F), clut256(256, 0x03E0), clut20(20, 0x1234);
  return {
      {"four-bit", tim_file({8, {0, 480, 16, 2}, clut16, {640, 0, 1, 2}, tw::core::Bytes(4, 0x12)})},
      {"eight-bit", tim_file({9, {0, 481, 256, 1}, clut256, {704, 0, 2, 2}, tw::core::Bytes(8, 0x34)})},
      {"sixteen-bit", tim_file({2, {}, {}, {100, 0, 4, 2}, tw::core::Bytes(16, 0x56)})},
      {"short-clut", tim_file({8, {0, 480, 20, 1}, clut20, {640, 0, 1, 2}, tw::core::Bytes(4, 0x21)})},
  };
}
