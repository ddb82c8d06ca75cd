#pragma once
// The game's movie player table in overlay 1: one 28-byte record per movie
// id saying how the game shows it (colour depth, where on screen, the frame
// at which it stops the movie).

#include <cstdint>
#include <vector>

#include "tw-core/bytes/bytes.hpp"
#include "tw-core/json/fields.hpp"

namespace tw::core::layout {
struct Layout;
}

namespace tw::core::movie {

// File offset of the table in the retail overlay 1 (loaded at 0x80013B60).
inline constexpr std::uint32_t kPlayerTableOffset = 0x3B60;
inline constexpr std::uint32_t kPlayerTableAddress = 0x80013B60;
inline constexpr std::uint32_t kPlayerRecordBytes = 28;

struct MoviePlayerRecord {
  bool rgb24 = false;
  std::uint32_t last_frame = 0;  // 0 for a stored value of 0 or less
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  friend bool operator==(const MoviePlayerRecord&, const MoviePlayerRecord&) = default;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    using S = MoviePlayerRecord;
    return record<S>("MoviePlayerRecord", field("rgb24", &S::rgb24), field("lastFrame", &S::last_frame),
                     field("x", &S::x), field("y", &S::y), field("width", &S::width), field("height", &S::height));
  }
};

// Where the table starts in this overlay 1: the retail offset, moved by the
// delta of the first overlay-1 range of the layout that holds its address.
std::uint32_t player_table_offset(const layout::Layout* layout);

// Records 0 to `count` - 1 (the release's movie rows), stopping before the
// first that doesn't lie wholly inside `ovr1`.
std::vector<MoviePlayerRecord> read_movie_player_table(std::uint32_t count, const layout::Layout* layout, ByteSpan ovr1);

}  // namespace tw::core::movie
