// Seeds for the boot map target: an executable whose load address (header
// word 24) puts a boot record at +0x100 and an area pack table of eight
// entries at +0x200 of its code, with the declaring words up front; one with
// a free entry, one with the table full.

#include "fuzz_seeds.hpp"
#include "tw-core/bytes/bytes.hpp"

using namespace tw::core;

namespace {

std::vector<std::uint8_t> boot_map_input(bool full) {
  constexpr std::uint32_t kLoad = 0x80010000;
  std::vector<std::uint8_t> b(2048 + 0x200 + 4 * 8 + 16, 0);
  b[0] = 3;  // both keys declared
  store_u32le(b.data() + 4, kLoad + 0x100);
  store_u32le(b.data() + 8, kLoad + 0x200);
  store_u32le(b.data() + 12, 8);
  store_u16le(b.data() + 16, 1330);  // the chunk and pack the target writes
  store_u16le(b.data() + 18, 40);
  store_u32le(b.data() + 24, kLoad);
  store_u16le(b.data() + 2048 + 0x100, 326);
  for (std::uint32_t i = 0; i < (full ? 8u : 2u); ++i) {
    store_u16le(b.data() + 2048 + 0x200 + 4 * i, static_cast<std::uint16_t>(1328 + i));
    store_u16le(b.data() + 2048 + 0x200 + 4 * i + 2, static_cast<std::uint16_t>(30 + i));
  }
  return b;
}

}  // namespace

TW_FUZZ_SEEDS(boot_tables) { return {{"free-entry", boot_map_input(false)}, {"full", boot_map_input(true)}}; }
