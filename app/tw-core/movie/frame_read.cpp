/*
 * Turns one entry of a parsed movie's frame list into RGBA pixels. Both public functions run the
 * same steps in decode_with and differ only in the reader they pass, which maps a sector number to
 * that sector's bytes or an error. The first failure ends the work, so a caller gets a whole
 * picture or an error.
 */
#include "tw-core/movie/frame_read.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace tw::core::movie {

namespace {

MovieResult<DecodedFrame> decode_with(const SectorReader& read, const StrMovie& movie, std::uint32_t index) {
  const auto count = static_cast<std::uint32_t>(movie.frames.size());
  if (index >= count) return std::unexpected(MovieError::frame_range(index, count));
  const StrFrame& f = movie.frames[index];
  if (f.width > kMaxFrameWidth || f.height > kMaxFrameHeight) {
    return std::unexpected(MovieError::bad_frame(
        f.frame_number, fmt::format("the frame is {} × {} pixels, larger than the {} × {} the player shows", f.width,
                                    f.height, kMaxFrameWidth, kMaxFrameHeight)));
  }
  Bytes data;
  // Checks the chunks before any sector is read: a negative entry, or a list shorter than
  // chunk_count, marks a gap. With chunk_count 5 and four valid entries, chunk 4 is reported.
  for (std::uint32_t k = 0; k < f.chunk_count; ++k) {
    if (k >= f.chunk_sectors.size() || f.chunk_sectors[k] < 0) {
      return std::unexpected(MovieError::missing_chunk(f.frame_number, static_cast<std::uint16_t>(k)));
    }
  }
  data.reserve(f.chunk_sectors.size() * kFrameDataPerSector);
  for (const std::int32_t s : f.chunk_sectors) {
    auto raw = read(movie.first_sector + static_cast<std::uint32_t>(s));
    if (!raw) return std::unexpected(MovieError::core(std::move(raw.error())));
    // The copy below takes a fixed range, so a shorter sector would be read past its end.
    if (raw->size() < kFrameDataOffset + kFrameDataPerSector) {
      return std::unexpected(MovieError::core(CoreError::sector_out_of_range(movie.first_sector + static_cast<std::uint32_t>(s), 0)));
    }
    data.insert(data.end(), raw->begin() + kFrameDataOffset, raw->begin() + kFrameDataOffset + kFrameDataPerSector);
  }
  // Drops the filler after the frame in its last sector; decode_mdec_frame derives its truncation
  // limit from the length it is given.
  if (data.size() > f.frame_size) data.resize(f.frame_size);
  DecodedFrame out;
  out.width = f.width;
  out.height = f.height;
  out.rgba.assign(static_cast<std::size_t>(f.width) * f.height * 4, 0);
  auto stats = decode_mdec_frame(data, f.width, f.height, out.rgba);
  if (!stats) return std::unexpected(MovieError::bad_frame(f.frame_number, stats.error().text()));
  out.stats = *stats;
  return out;
}

}  // namespace

MovieResult<DecodedFrame> decode_movie_frame(const MovieSource& source, const StrMovie& movie, std::uint32_t index) {
  return decode_with([&](std::uint32_t j) { return read_movie_sector(source, j); }, movie, index);
}

MovieResult<DecodedFrame> decode_staged_movie_frame(std::span<const std::uint8_t> stored, const StrMovie& movie,
                                                    std::uint32_t index) {
  return decode_with([&](std::uint32_t j) { return expand_str_sector(stored, j); }, movie, index);
}

}  // namespace tw::core::movie
