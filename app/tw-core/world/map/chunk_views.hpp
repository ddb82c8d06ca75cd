#pragma once
// What the chunk views show beyond the summary: the layers and texture page
// as binary replies, and where the Knight could stand at a clicked point.

#include <cstdint>
#include <optional>

#include "tw-core/bytes/bytes.hpp"
#include "tw-core/json/fields.hpp"
#include "tw-core/world/walk_map.hpp"

namespace tw::core::world {

inline constexpr std::uint32_t kLayersBytes = 49152;
inline constexpr std::int32_t kStandSearchRadius = 1024;

struct StandSpot {
  std::int16_t x = 0;
  std::int16_t h = 0;  // the floor height there
  std::int16_t z = 0;
  bool moved = false;  // not the point that was asked for
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<StandSpot>("StandSpot", field("x", &StandSpot::x), field("h", &StandSpot::h),
                             field("z", &StandSpot::z), field("moved", &StandSpot::moved));
  }
  friend bool operator==(const StandSpot&, const StandSpot&) = default;
};

// The 16384 walk heights as i16, then the 16384 zone bytes: 49152 bytes for
// any bytes, a short or empty file reading as absent rows.
Bytes chunk_layers_bytes(ByteSpan chunk);

// The texture page (from 0x2E000 to the end) as a picture reply through CLUT
// row `row` and palette `col`; none when the file ends before it or it does
// not parse.
std::optional<Bytes> chunk_page_picture(ByteSpan chunk, std::uint32_t row, std::uint32_t col);

// The point itself (clamped into the chunk) when it is floor, else the
// nearest stand point within 1024 units, else none.
std::optional<StandSpot> find_stand_spot(const WalkMap& map, std::int32_t x, std::int32_t z);

}  // namespace tw::core::world
