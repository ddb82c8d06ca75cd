#pragma once
// One presented frame's 2D layer: the takeover's packets walked in drawing
// order (margin packets merged in for a widened view), every command
// translated so that state commands always take effect, and the drawn ones
// placed: at a matched billboard's sub-pixel corners, edge packets pushed
// into the margins, full-screen single-coloured quads and the frozen frame
// repeated into the margins. Nothing is kept between frames.

#include <cstdint>
#include <span>
#include <vector>

#include "native/layer2d/layer_vertex.hpp"
#include "native/takeover/takeover.hpp"

namespace tw::remaster::layer2d {

// Call flags, a byte each.
inline constexpr std::uint32_t kLeaveOutHidden = 1;          // byte 0, bit 0
inline constexpr std::uint32_t kSubPixelBillboards = 1u << 8;  // byte 1
inline constexpr std::uint32_t kWidenedView = 1u << 16;        // byte 2

// The guest addresses of the two packets that span the widened view when
// the sky is seen.
inline constexpr std::uint32_t kEdgePacketA = 0x80135188;
inline constexpr std::uint32_t kEdgePacketB = 0x801351AC;

[[nodiscard]] Layer2dOutput build_layer2d(const takeover::TakeoverFrame& frame,
                                          std::span<const smoke::BillboardCapture> billboards, std::uint32_t scale,
                                          std::uint32_t flags);

// The raw texel at (u, v) through the window (mask x, mask y, offset x,
// offset y bytes), page, CLUT and depth (0 4-bit, 1 8-bit, else 15-bit),
// every read wrapped into the 1024 x 512 VRAM of `vram` (524,288 words).
[[nodiscard]] std::uint16_t fetch_texel(std::uint32_t window, std::uint32_t page_x, std::uint32_t page_y,
                                        std::uint32_t clut_x, std::uint32_t clut_y, std::uint32_t depth,
                                        std::span<const std::uint16_t> vram, std::uint32_t u, std::uint32_t v);

// The vertices moved `shift` pixels in x, drawn with plain interpolation.
[[nodiscard]] std::vector<Layer2dVertex> copy_shifted(std::span<const Layer2dVertex> vertices, std::int32_t shift);
// A margin strip of the frozen frame: vertices at `keep_x` (relative to the
// drawing offset `offset_x`) stay, the others move to `to_x`.
[[nodiscard]] std::vector<Layer2dVertex> frozen_edge_strip(std::span<const Layer2dVertex> vertices,
                                                           std::int32_t offset_x, std::int32_t keep_x,
                                                           std::int32_t to_x);

}  // namespace tw::remaster::layer2d
