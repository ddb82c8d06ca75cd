// Seeds for the EXE-table target: an item table with its texts, the growth
// code, and overlays holding the drop remap, the pointer list and the shops.

#include "fuzz_seeds.hpp"
#include "tw-core/testing/gamedata_builders.hpp"

namespace {

void put_u32(tw::core::Bytes& b, std::size_t at, std::uint32_t v) {
  for (unsigned k = 0; k < 4; ++k) b[at + k] = static_cast<std::uint8_t>(v >> (8 * k));
}

}  // namespace

TW_FUZZ_SEEDS(exe_tables) {
  using tw::core::Bytes;
  tw::fuzz_seeds::Seeds seeds;
  {  // Word 0 = 0: the item table at offset 2048, texts after it.
    constexpr std::uint32_t kTable = 0x801B5614;
    Bytes b(2048 + 4300 + 64, 0);
    const std::uint32_t strings = kTable + 4300;
    const char text[] = "Herb\0\0\0\0Nut\0Heals";
    std::copy(std::begin(text), std::end(text), b.begin() + 2048 + 4300);
    for (std::uint32_t row = 0; row < 215; ++row) {
      put_u32(b, 2048 + 20 * row, strings + (row % 3 == 0 ? 0 : 8));
      put_u32(b, 2048 + 20 * row + 16, strings + 12);
    }
    seeds.push_back({"items", b});
  }
  if (auto code = tw::core::testing::assembled_growth_code()) {  // the growth code at offset 2048
    Bytes b(2048, 0);
    put_u32(b, 0, 0x80000000);
    b.insert(b.end(), code->begin(), code->end());
    seeds.push_back({"growth", b});
  }
  {
    Bytes b = tw::core::testing::drop_overlay(std::vector<std::uint16_t>(206, 500), {0x80100000, 0x80100004, 0});
    const Bytes shops = tw::core::testing::shop_overlay({{1, 2}, {3}}, std::vector<std::size_t>(23, 1));
    std::copy(shops.begin() + 0x1DD04, shops.end(), b.begin() + 0x1DD04);
    seeds.push_back({"overlays", b});
  }
  return seeds;
}
