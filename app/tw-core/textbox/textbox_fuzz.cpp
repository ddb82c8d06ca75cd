// The font picture on arbitrary bytes, with a box and a plate drawn from
// whatever parses: the first byte picks the style, the next the overlay, the
// rest up to a 00 is the speaker's name; the font follows it. Every picture
// keeps its size, and a transparent one is clear outside the box's rows.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tw-core/textbox/textbox.hpp"

using namespace tw::core;
using namespace tw::core::textbox;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::uint8_t style = data[0];
  const bool overlay = (data[1] & 1) != 0;
  std::size_t end = 2;
  while (end < size && end < 40 && data[end] != 0) ++end;
  const std::string_view name(reinterpret_cast<const char*>(data + 2), end - 2);
  const ByteSpan file(data + std::min(end + 1, size), size - std::min(end + 1, size));
  auto font = parse_font_tim(file);
  if (!font) return 0;
  if (font->pixels.size() != std::size_t{font->width} * font->height) __builtin_trap();
  if (glyph_sheet_rgba(*font).size() != std::size_t{kSheetWidth} * kSheetHeight * 4) __builtin_trap();
  if (render_box_frame_rgba(*font, style).size() != std::size_t{kFrameWidth} * kFrameHeight * 4) __builtin_trap();
  const Bytes picture = overlay ? render_text_box_transparent(*font, style, name) : render_text_box_gradient(*font, style, name);
  if (picture.size() != std::size_t{kScreenWidth} * kScreenHeight * 4) __builtin_trap();
  if (overlay) {
    // The plate reaches 9 rows above the frame, the frame 52 rows down.
    const std::uint32_t top = box_top(style);
    for (std::uint32_t y = 0; y < kScreenHeight; ++y) {
      if (y + 9 >= top && y < top + 52) continue;
      for (std::uint32_t x = 0; x < kScreenWidth; ++x) {
        if (picture[4 * (std::size_t{y} * kScreenWidth + x) + 3] != 0) __builtin_trap();
      }
    }
  }
  const Bytes plate = render_text_image(*font, name, static_cast<std::int8_t>(data[1]) * 3, style);
  if (plate.size() != std::size_t{kScreenWidth} * kScreenHeight * 4) __builtin_trap();
  return 0;
}
