// Seeds for the world-map redraw target: land blocks under pixel (7, 7) in
// both picture layouts, a picture cut short, and a large CLUT length.

#include "fuzz_seeds.hpp"

TW_FUZZ_SEEDS(world_map_redraw) {
  tw::fuzz_seeds::Seeds seeds;
  auto seed = [&](std::string name, std::uint8_t layout, std::vector<std::uint8_t> blocks, std::uint32_t length,
                  std::uint32_t at, std::vector<std::uint8_t> patch) {
    std::vector<std::uint8_t> b{static_cast<std::uint8_t>(layout | ((blocks.size() / 6) << 1))};
    b.insert(b.end(), blocks.begin(), blocks.end());
    tw::fuzz_seeds::put_u32le(b, length);
    tw::fuzz_seeds::put_u32le(b, at);
    b.insert(b.end(), patch.begin(), patch.end());
    seeds.push_back({std::move(name), std::move(b)});
  };
  seed("narrow-grass", 0, {0, 1, 1, 0, 0, 15, 0, 15, 1, 16, 0, 15}, 0, 0, {});
  seed("wide-sand-water", 1, {0, 4, 1, 0, 0, 15, 36, 5, 1, 0, 0, 15}, 0, 0, {});
  seed("short", 0, {0, 1, 1, 0, 0, 15}, 1001, 0, {});
  seed("huge-clut", 0, {}, 0, 8, {0xFF, 0xFF, 0xFF, 0xFF});
  return seeds;
}
