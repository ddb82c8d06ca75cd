/*
 * Works out which video memory a TMD model samples and tests whether given rectangles cover it.
 * model_vram_footprint yields a texel rectangle per textured primitive, plus a colour-table row
 * for paletted ones, and tim_vram_rects yields the areas that image files fill. model_is_portable
 * then looks for a covering rectangle for each footprint entry. Horizontal positions and widths
 * count 16-bit memory words, not texels.
 */
#include "tw-core/edit/character/footprint.hpp"

#include <algorithm>

#include "tw-core/model/tmdcodec/tmd_codec.hpp"

namespace tw::core::edit::character {

namespace {

constexpr std::uint8_t kTextured = 0x04;
constexpr std::uint8_t kFourCorners = 0x08;

std::uint16_t u16(std::uint32_t v) { return static_cast<std::uint16_t>(v); }

// Shared edges count as inside, so a rectangle is inside itself.
bool inside(const VramRect& r, const VramRect& outer) {
  return r.x >= outer.x && r.y >= outer.y && u16(outer.x + outer.w) >= u16(r.x + r.w) &&
         u16(outer.y + outer.h) >= u16(r.y + r.h);
}

}  // namespace

std::vector<VramRect> model_vram_footprint(ByteSpan bytes) {
  std::vector<VramRect> out;
  auto model = model::parse_tmd(bytes);
  if (!model) return out;
  for (const auto& object : model->objects) {
    for (const auto& p : object.primitives) {
      if ((p.mode & kTextured) == 0 || p.words.size() <= 2) continue;
      const std::size_t corners = std::min<std::size_t>(p.words.size(), (p.mode & kFourCorners) ? 4 : 3);
      std::uint8_t umin = 0xFF, umax = 0, vmin = 0xFF, vmax = 0;
      for (std::size_t i = 0; i < corners; ++i) {
        const auto u = static_cast<std::uint8_t>(p.words[i]);
        const auto v = static_cast<std::uint8_t>(p.words[i] >> 8);
        umin = std::min(umin, u);
        umax = std::max(umax, u);
        vmin = std::min(vmin, v);
        vmax = std::max(vmax, v);
      }
      const std::uint16_t clut = u16(p.words[0] >> 16);
      const std::uint16_t page = u16(p.words[1] >> 16);
      const std::uint16_t depth = (page >> 7) & 3;
      // Four 4-bit texels or two 8-bit ones share a memory word; direct colour takes a whole word
      // per texel.
      const int shift = depth == 0 ? 2 : depth == 1 ? 1 : 0;
      const std::uint16_t px = u16((page & 0x0F) * 64);
      const std::uint16_t py = (page & 0x10) ? 256 : 0;
      // Both ends are shifted before subtracting: at 4 bits, u 3 to 4 touches words 0 and 1, so
      // the width is 2.
      out.push_back({u16(px + (umin >> shift)), u16(py + vmin), u16((umax >> shift) - (umin >> shift) + 1),
                     u16(vmax - vmin + 1)});
      if ((page & 0x100) == 0) {
        // The table starts at a multiple of 16 words: clut 0x7800 is x 0, row 480.
        out.push_back({u16((clut & 0x3F) * 16), u16((clut >> 6) & 0x1FF), u16((page & 0x80) ? 256 : 16), 1});
      }
    }
  }
  return out;
}

std::vector<VramRect> tim_vram_rects(std::span<const ByteSpan> files) {
  std::vector<VramRect> out;
  for (ByteSpan file : files) {
    const auto tim = container::parse_tim(file);
    if (!tim) continue;
    out.push_back(tim->image);
    if (tim->has_clut) out.push_back(tim->clut_rect);
  }
  return out;
}

bool model_is_portable(ByteSpan model, std::span<const VramRect> rects) {
  const auto footprint = model_vram_footprint(model);
  // True for an empty footprint. Neighbouring rectangles don't add up: a single one must hold r
  // whole.
  return std::ranges::all_of(footprint, [&](const VramRect& r) {
    return std::ranges::any_of(rects, [&](const VramRect& outer) { return inside(r, outer); });
  });
}

}  // namespace tw::core::edit::character
