#pragma once
// Texels of a chunk's 4-bit texture page by (texel column, row from the
// page's top): two to a byte, the even texel in the low nibble. Texels past
// the page's pixel bytes read as 0 and are not written.

#include <cstddef>
#include <cstdint>

#include "tw-core/edit/area/chunk_model.hpp"

namespace tw::core::kit {

inline std::uint8_t page_texel(const edit::TexturePage& page, std::uint32_t x, std::uint32_t y) {
  const std::size_t at = std::size_t{y} * page.image_rect.w * 2 + x / 2;
  if (x >= std::uint32_t{page.image_rect.w} * 4 || at >= page.image.size()) return 0;
  return static_cast<std::uint8_t>((page.image[at] >> (4 * (x % 2))) & 0xF);
}

inline void set_page_texel(edit::TexturePage& page, std::uint32_t x, std::uint32_t y, std::uint8_t value) {
  const std::size_t at = std::size_t{y} * page.image_rect.w * 2 + x / 2;
  if (x >= std::uint32_t{page.image_rect.w} * 4 || at >= page.image.size()) return;
  const unsigned shift = 4 * (x % 2);
  page.image[at] = static_cast<std::uint8_t>((page.image[at] & ~(0xF << shift)) | ((value & 0xF) << shift));
}

}  // namespace tw::core::kit
