/*
 * Shrinks or enlarges an RGBA picture by averaging a box of source pixels for each target pixel,
 * then encodes the result as a PNG. The size and length checks come first because the loops index
 * the source without further tests.
 */
#include "editor/commands/play/play_picture.hpp"

#include <algorithm>

#include "tw-core/edit/area/chunk_png.hpp"

namespace tw::editor::commands {

namespace {

// The source span [first, last) of target index i of n over a source of m.
std::pair<std::uint32_t, std::uint32_t> box(std::uint32_t m, std::uint32_t i, std::uint32_t n) {
  const std::uint32_t first = m * i / n;
  // Enlarging can give an empty span, so the end is raised to cover one pixel, which also keeps
  // the divisor above 0: index 2 of 480 over 240 gives first 1 and end 1, raised to 2.
  const std::uint32_t last = std::min(m, std::max(m * (i + 1) / n, first + 1));
  return {first, last};
}

}  // namespace

std::optional<core::Bytes> picture_png(const protocol::reply::Picture& picture, std::uint32_t width,
                                       std::uint32_t height) {
  const std::uint32_t w = picture.width;
  const std::uint32_t h = picture.height;
  if (w == 0 || h == 0 || width == 0 || height == 0) return std::nullopt;
  // Dividing the length avoids a 32-bit w * h * 4 that could overflow.
  if (picture.rgba.size() / 4 / w < h) return std::nullopt;
  core::Bytes out(static_cast<std::size_t>(width) * height * 4);
  std::uint8_t* to = out.data();
  for (std::uint32_t y = 0; y < height; ++y) {
    const auto [r0, r1] = box(h, y, height);
    for (std::uint32_t x = 0; x < width; ++x) {
      const auto [c0, c1] = box(w, x, width);
      std::uint32_t sum[3] = {0, 0, 0};
      for (std::uint32_t r = r0; r < r1; ++r) {
        const std::uint8_t* from = picture.rgba.data() + (static_cast<std::size_t>(r) * w + c0) * 4;
        for (std::uint32_t c = c0; c < c1; ++c, from += 4) {
          sum[0] += from[0];
          sum[1] += from[1];
          sum[2] += from[2];
        }
      }
      const std::uint32_t count = (r1 - r0) * (c1 - c0);
      *to++ = static_cast<std::uint8_t>(sum[0] / count);
      *to++ = static_cast<std::uint8_t>(sum[1] / count);
      *to++ = static_cast<std::uint8_t>(sum[2] / count);
      *to++ = 255;
    }
  }
  return core::edit::encode_png_rgba(width, height, out);
}

}  // namespace tw::editor::commands
