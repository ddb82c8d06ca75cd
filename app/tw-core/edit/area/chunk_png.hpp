#pragma once
// PNG files of pictures the editor makes: 8-bit RGBA, adaptive row filters,
// deflate level 6, and no chunks besides IHDR, IDAT and IEND.

#include <cstdint>
#include <optional>

#include "tw-core/bytes/bytes.hpp"

namespace tw::core::edit {

// `rgba` holds width * height pixels, rows from the top, 4 bytes each. None
// when the sizes disagree, a side is 0, or the writer fails.
std::optional<Bytes> encode_png_rgba(std::uint32_t width, std::uint32_t height, ByteSpan rgba);

}  // namespace tw::core::edit
