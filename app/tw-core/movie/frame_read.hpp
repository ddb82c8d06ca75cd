#pragma once
// Gathering one frame of a parsed movie from its sectors and decoding it.

#include <cstdint>
#include <span>
#include <utility>

#include "tw-core/bytes/bytes.hpp"
#include "tw-core/movie/mdec.hpp"
#include "tw-core/movie/str.hpp"

namespace tw::core::movie {

struct DecodedFrame {
  Bytes rgba;  // width × height × 4
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  MdecFrameStats stats;
};

// Frame `index` (from 0) of `movie`, read from `source` at the movie's first
// sector plus each chunk's sector. A frame larger than 1024 × 512 is refused
// before anything is allocated for it.
MovieResult<DecodedFrame> decode_movie_frame(const MovieSource& source, const StrMovie& movie, std::uint32_t index);
// The same from freshly encoded 2336-byte sectors in memory.
MovieResult<DecodedFrame> decode_staged_movie_frame(std::span<const std::uint8_t> stored, const StrMovie& movie,
                                                    std::uint32_t index);

}  // namespace tw::core::movie
