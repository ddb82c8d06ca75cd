#pragma once
// PNG files of pictures the editor makes: 8-bit RGBA, or indexed pictures of
// bit depth 4 or 8 with their palette and its alpha; adaptive row filters,
// deflate level 6, and no chunks besides IHDR, PLTE, tRNS, IDAT and IEND.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "tw-core/bytes/bytes.hpp"
#include "tw-core/error/edit_error.hpp"

namespace tw::core::edit {

// `rgba` holds width * height pixels, rows from the top, 4 bytes each. None
// when the sizes disagree, a side is 0, or the writer fails.
std::optional<Bytes> encode_png_rgba(std::uint32_t width, std::uint32_t height, ByteSpan rgba);

struct IndexedPicture {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint8_t depth = 8;  // 4 or 8
  std::vector<std::array<std::uint8_t, 3>> palette;
  std::vector<std::uint8_t> alpha;  // one per palette entry, or none
  // Rows from the top as PNG packs them: for depth 4 the left pixel in the
  // high nibble, each row ceil(width * depth / 8) bytes.
  Bytes rows;
};
// PNG_WRITE with the writer's own text when it refuses the header or the data.
EditResult<Bytes> encode_png_indexed(const IndexedPicture& picture);

// An uncompressed RGB PNG of `rgba` (width * height pixels, 4 bytes each,
// the alpha dropped): one IDAT of stored deflate blocks of at most 65,535
// bytes, so exports are exact and cheap. Rows start with filter byte 0.
Bytes encode_rgb_png(std::uint32_t width, std::uint32_t height, ByteSpan rgba);

using PngChunkType = std::array<char, 4>;
// Appends one PNG chunk to `out`: the data length (its low 32 bits) and the
// type, the data, then the CRC-32 of the type and the data; numbers big-endian.
void write_png_chunk(Bytes& out, const PngChunkType& type, ByteSpan data);

}  // namespace tw::core::edit
