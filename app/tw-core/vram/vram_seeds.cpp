// Seeds for the TIM loading target: 4-, 8- and 16-bit images, one at the
// right edge of video memory.

#include "fuzz_seeds.hpp"
#include "tw-core/testing/containers.hpp"

TW_FUZZ_SEEDS(vram) {
  using namespace tw::core::testing;
  const std::vector<std::uint16_t> clut16(16, 0x7C1F), clut256(256, 0x03E0);
  return {
      {"four-bit", tim_file({8, {0, 480, 16, 1}, clut16, {640, 0, 4, 4}, tw::core::Bytes(32, 0x12)})},
      {"eight-bit", tim_file({9, {0, 481, 256, 1}, clut256, {704, 0, 8, 2}, tw::core::Bytes(32, 0x34)})},
      {"sixteen-bit-wrapping", tim_file({2, {}, {}, {1020, 511, 8, 2}, tw::core::Bytes(32, 0x56)})},
  };
}
