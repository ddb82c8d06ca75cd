#pragma once
// What the chunk views show beyond the summary: the layers and texture page
// as binary replies, and where the Knight could stand at a clicked point.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "tw-core/bytes/bytes.hpp"
#include "tw-core/json/fields.hpp"
#include "tw-core/world/chunk_geometry.hpp"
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

// One draw group as the mesh view lists it.
struct GroupInfo {
  std::uint32_t index = 0;
  std::uint32_t meshOfs = 0;
  std::array<std::int16_t, 3> centre{};
  std::array<std::uint32_t, 8> lists{};
  std::uint32_t first = 0;
  std::uint32_t count = 0;
  std::array<std::int16_t, 6> bbox{};
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<GroupInfo>("GroupInfo", field("index", &GroupInfo::index), field("meshOfs", &GroupInfo::meshOfs),
                             field("centre", &GroupInfo::centre), field("lists", &GroupInfo::lists),
                             field("first", &GroupInfo::first), field("count", &GroupInfo::count),
                             field("bbox", &GroupInfo::bbox));
  }
  friend bool operator==(const GroupInfo&, const GroupInfo&) = default;
};

struct MeshReply {
  std::vector<GroupInfo> groups;
  // Least x, least z, greatest x, greatest z of the groups with polygons; none without.
  std::optional<std::array<std::int16_t, 4>> bbox;
  std::array<std::uint32_t, 2> layerBytes{};  // walk-height rows, zone rows
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<MeshReply>("MeshReply", field("groups", &MeshReply::groups), field("bbox", &MeshReply::bbox),
                             field("layerBytes", &MeshReply::layerBytes));
  }
  friend bool operator==(const MeshReply&, const MeshReply&) = default;
};

// The groups of the decoded geometry, their ground-plan extent and the layer sizes.
MeshReply chunk_mesh_reply(const ChunkGeometry& geometry, ByteSpan chunk);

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
