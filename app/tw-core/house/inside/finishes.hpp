#pragma once
// Where a finish's texels lie on the texture page of its interior area: the
// table's rectangle (on its texture page's 256 rows) moved to the rows of
// the page image that holds it, checked to lie whole inside that image.

#include <cstdint>

#include "tw-core/container/tim.hpp"
#include "tw-core/error/edit_error.hpp"
#include "tw-core/house/reports.hpp"

namespace tw::core::house {

struct FinishRect {
  std::uint16_t left = 0;
  std::uint16_t top = 0;  // rows counted from the page image's first row
  std::uint16_t right = 0;
  std::uint16_t bottom = 0;
  std::uint16_t clut = 0;
  std::uint8_t w = 0;  // right - left
  std::uint8_t h = 0;  // bottom - top
  friend bool operator==(const FinishRect&, const FinishRect&) = default;
};

// INSIDE_FINISH "Finish “{id}” isn't on chunk {chunk}'s page." when the page
// image starts at another texture-page column, misses the rectangle's rows,
// or is too narrow for its columns.
EditResult<FinishRect> finish_page_rect(const InsideFinish& finish, const container::Tim& page);

}  // namespace tw::core::house
