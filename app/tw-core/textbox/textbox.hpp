#pragma once
// The game's system font picture (a 4-bit TIM holding the dialogue glyphs,
// the box frames and the speaker's name plate) and what the Text page draws
// from it: the glyph sheet, a dialogue box with its name plate on a 320 x 240
// screen, over the game's gradient or on a transparent screen, and the plate
// alone. Pictures handed out are RGBA rows, top to bottom.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "tw-core/bytes/bytes.hpp"

namespace tw::core::textbox {

inline constexpr std::uint32_t kScreenWidth = 320;
inline constexpr std::uint32_t kScreenHeight = 240;
inline constexpr std::uint32_t kSheetWidth = 192;
inline constexpr std::uint32_t kSheetHeight = 48;
inline constexpr std::uint32_t kFrameWidth = 232;
inline constexpr std::uint32_t kFrameHeight = 56;

struct FontImage {
  std::vector<std::uint8_t> pixels;  // 4-bit colour indexes, one a byte, row by row
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint16_t> clut;  // 15-bit colours, bit 15 semi-transparent, row by row
  std::uint32_t clut_width = 0;

  // The index at (x, y), both clamped to the picture.
  std::uint8_t sample(std::int64_t x, std::int64_t y) const;
};

using Palette = std::array<std::uint16_t, 16>;
// The 16 entries from CLUT row `row`, column `column`; entries past the end
// read 0.
Palette font_palette(const FontImage& font, std::uint32_t row, std::uint32_t column);

// A 320 x 240 RGB screen, with a coverage mask when drawn for an overlay.
struct Screen {
  std::vector<std::uint8_t> rgb = std::vector<std::uint8_t>(kScreenWidth * kScreenHeight * 3, 0);
  std::optional<std::vector<std::uint8_t>> mask;

  static Screen transparent();
  Bytes rgba() const;  // alpha 255 without a mask, else the mask
};

struct TexVertex {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t u = 0;
  std::int32_t v = 0;
};

// A 4-bit TIM with a CLUT; none when the file is not one or is cut short.
std::optional<FontImage> parse_font_tim(ByteSpan file);

Bytes glyph_sheet_rgba(const FontImage& font);                                       // 192 x 48
std::vector<std::uint16_t> box_frame_pixels(const FontImage& font, std::uint8_t style);  // 232 x 56
Bytes render_box_frame_rgba(const FontImage& font, std::uint8_t style);

// The frame top of a box style: 16 for 3, 90 for 5, else 164.
std::uint32_t box_top(std::uint8_t style);

// The frame of `style` and, with a name, its plate; the screen as RGBA.
Bytes draw_text_box(const FontImage& font, Screen& screen, std::uint8_t style, std::optional<std::string_view> name);
Bytes render_text_box_gradient(const FontImage& font, std::uint8_t style, std::optional<std::string_view> name);
Bytes render_text_box_transparent(const FontImage& font, std::uint8_t style, std::optional<std::string_view> name);
void draw_name_plate(const FontImage& font, Screen& screen, std::string_view name, std::int32_t x, std::int32_t y);
Bytes render_text_image(const FontImage& font, std::string_view name, std::int32_t x, std::int32_t y);
void draw_textured_triangle(const FontImage& font, Screen& screen, const TexVertex& a, const TexVertex& b,
                            const TexVertex& c, const Palette& palette);

// The reply of a picture: u32 width, u32 height (little-endian), the RGBA rows.
Bytes picture_reply(std::uint32_t width, std::uint32_t height, ByteSpan rgba);

}  // namespace tw::core::textbox
