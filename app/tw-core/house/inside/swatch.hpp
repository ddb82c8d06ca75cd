#pragma once
// A finish drawn as a picture: its rectangle of the texture page of its
// interior area, read from that area file's texture image as the GPU would
// sample it, as an RGBA PNG.

#include <optional>

#include "tw-core/bytes/bytes.hpp"
#include "tw-core/house/reports.hpp"

namespace tw::core::house {

// Where an area file keeps its texture image (a TIM).
inline constexpr std::size_t kAreaTimOffset = 0x2E000;

// The PNG of the finish's rectangle drawn from `area_file`; nothing for a
// file too short to hold the texture image or when encoding fails. A file
// whose image isn't a TIM draws a clear picture of the rectangle's size.
std::optional<Bytes> render_finish_swatch(const InsideFinish& finish, ByteSpan area_file);

}  // namespace tw::core::house
