/*
 * Finds where the player table starts from the layout, then decodes fixed-size little-endian
 * records from the overlay bytes until the count is reached or the bytes run out.
 */
#include "tw-core/movie/player_table.hpp"

#include "tw-core/layout/layout.hpp"

namespace tw::core::movie {

std::uint32_t player_table_offset(const layout::Layout* layout) {
  if (layout != nullptr) {
    if (const auto ranges = layout->ovr.find(1); ranges != layout->ovr.end()) {
      for (const layout::AddressRange& r : ranges->second) {
        if (r.start <= kPlayerTableAddress && r.end > kPlayerTableAddress) {
          // With a delta of 16 the table starts at 0x3B60 + 16 = 0x3B70; the first range that
          // matches decides.
          return kPlayerTableOffset + static_cast<std::uint32_t>(r.delta);
        }
      }
    }
  }
  return kPlayerTableOffset;
}

std::vector<MoviePlayerRecord> read_movie_player_table(std::uint32_t count, const layout::Layout* layout, ByteSpan ovr1) {
  std::vector<MoviePlayerRecord> out;
  const std::uint64_t at = player_table_offset(layout);
  for (std::uint32_t k = 0; k < count; ++k) {
    // The 64-bit arithmetic keeps a large count from wrapping the position, which would let the
    // bounds test below pass wrongly.
    const std::uint64_t from = at + std::uint64_t{k} * kPlayerRecordBytes;
    if (from + kPlayerRecordBytes > ovr1.size()) break;
    const std::uint8_t* p = ovr1.data() + from;
    const auto i32 = [&](std::size_t o) { return static_cast<std::int32_t>(load_u32le(p + o)); };
    MoviePlayerRecord r;
    r.rgb24 = i32(0) != 0;
    r.last_frame = i32(8) > 0 ? static_cast<std::uint32_t>(i32(8)) : 0;
    r.x = i32(12);
    r.y = i32(16);
    r.width = i32(20);
    r.height = i32(24);
    out.push_back(r);
  }
  return out;
}

}  // namespace tw::core::movie
