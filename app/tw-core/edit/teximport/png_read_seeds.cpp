// Seeds for the PNG reading target: the sizes of its three TIMs as RGBA and
// as indexed pictures of both depths.

#include "fuzz_seeds.hpp"
#include "tw-core/edit/area/chunk_png.hpp"

TW_FUZZ_SEEDS(png_read) {
  using namespace tw::core;
  const auto rgba = [](std::uint32_t w, std::uint32_t h) {
    Bytes px(std::size_t{w} * h * 4);
    for (std::size_t i = 0; i < px.size(); ++i) px[i] = static_cast<std::uint8_t>(i * 29);
    return *edit::encode_png_rgba(w, h, px);
  };
  const auto indexed = [](std::uint32_t w, std::uint32_t h, std::uint8_t depth) {
    edit::IndexedPicture p{w, h, depth, std::vector<std::array<std::uint8_t, 3>>(depth == 4 ? 16 : 256, {9, 99, 199}),
                           std::vector<std::uint8_t>(depth == 4 ? 16 : 256, 255), Bytes(std::size_t{w} * h * depth / 8, 0x21)};
    return *edit::encode_png_indexed(p);
  };
  return {{"rgba-16x8", rgba(16, 8)}, {"rgba-32x8", rgba(32, 8)}, {"indexed4-16x8", indexed(16, 8, 4)},
          {"indexed8-16x8", indexed(16, 8, 8)}};
}
