/*
 * Turns a finish's texture rectangle into rows of the page image that holds it, or refuses a page
 * the rectangle doesn't lie whole inside.
 */
#include "tw-core/house/inside/finishes.hpp"

namespace tw::core::house {

EditResult<FinishRect> finish_page_rect(const InsideFinish& finish, const container::Tim& page) {
  const auto off = [&] { return edit_error("INSIDE_FINISH", "Finish \u201c{}\u201d isn't on chunk {}'s page.", finish.id, finish.chunk); };
  const std::uint32_t x = (finish.tpage & 15u) * 64u;
  const std::uint32_t y = ((finish.tpage >> 4) & 1u) * 256u;
  const auto [left, top, right, bottom] = finish.uv;
  if (x != page.image.x) return off();
  // The base is 0 or 256, so OR-ing in a row below 256 adds it: 256 and row 64 give 320.
  const std::uint32_t t = y | top;
  const std::uint32_t b = y | bottom;
  const std::uint32_t py = page.image.y;
  // The comparisons with py come first because an unsigned subtraction would wrap for a row above
  // the image.
  if (t < py || b < py || b - py >= page.image.h) return off();
  // A page of another layout may be narrower than the rectangle: the cut
  // would read past its rows.
  if (left > right || top > bottom || right >= page.width) return off();
  return FinishRect{left,
                    static_cast<std::uint16_t>(t - py),
                    right,
                    static_cast<std::uint16_t>(b - py),
                    finish.clut,
                    static_cast<std::uint8_t>(right - left),
                    static_cast<std::uint8_t>(bottom - top)};
}

}  // namespace tw::core::house
