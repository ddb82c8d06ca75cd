#pragma once
// The field camera's sight over a chunk: from every standable walk cell, the
// segment from the Knight's head to the eye of the camera that follows him is
// tested against the chunk's triangles; a cell whose segment crosses one is
// hidden, and the group of the nearest crossing is what hides it.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include <string>

#include "tw-core/edit/area/chunk_model.hpp"
#include "tw-core/house/design.hpp"
#include "tw-core/json/fields.hpp"

namespace tw::core::house {

// The town camera: pitch and yaw in 4096ths of a turn, distances in world units.
struct FieldCamera {
  std::int16_t pitch = 512;
  std::int16_t yaw = 0;
  std::int16_t distance = 2000;
  std::int16_t lift = 20;
  std::int16_t h = 892;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<FieldCamera>("FieldCamera", field("pitch", &FieldCamera::pitch), field("yaw", &FieldCamera::yaw),
                               field("distance", &FieldCamera::distance), field("lift", &FieldCamera::lift),
                               field("h", &FieldCamera::h));
  }
};

using SightPoint = std::array<float, 3>;
using SightRotation = std::array<SightPoint, 3>;

// The camera's rotation, rows as view x, y and z.
SightRotation camera_rotation(const FieldCamera& camera);
// The eye relative to the camera's target.
SightPoint orbit_offset(const FieldCamera& camera);

// The first (up to four) corners of a polygon from the chunk's vertex pool;
// corners whose index lies past the pool are left out.
std::vector<SightPoint> polygon_points(const world::ChunkPolygon& polygon, const edit::ChunkModel& chunk);

struct HiddenCell {
  std::uint8_t column = 0;
  std::uint8_t row = 0;
  std::uint32_t group = 0;  // draw group of the nearest crossing
  friend bool operator==(const HiddenCell&, const HiddenCell&) = default;
};

struct HiddenCells {
  std::vector<HiddenCell> cells;  // rows, then columns, increasing
  std::uint32_t standable = 0;    // standable cells examined
};

// Bounds: first column, first row, last column, last row, inclusive (capped at 127).
HiddenCells find_hidden_cells(const edit::ChunkModel& chunk, const FieldCamera& camera,
                              const std::array<std::uint8_t, 4>& bounds);

// The chunk the camera films, the furniture pieces' draw groups in it (none
// outside), and the walk cells examined: first column, first row, last
// column, last row.
struct FurnitureSpan {
  std::uint32_t piece = 0;  // in the inside's furniture
  std::uint32_t first_group = 0;
  std::uint32_t end_group = 0;  // past the last of the piece's groups
};

struct CameraScene {
  edit::ChunkModel chunk;
  std::vector<FurnitureSpan> spans;
  std::array<std::uint8_t, 4> bounds{};
};

struct SightBlocker {
  std::optional<std::uint32_t> piece;  // the furniture index; none for the house or its walls
  std::string name;
  std::uint32_t cells = 0;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<SightBlocker>("SightBlocker", field("piece", &SightBlocker::piece),
                                field("name", &SightBlocker::name), field("cells", &SightBlocker::cells));
  }
};

struct CameraSight {
  FieldCamera camera;
  SightRotation rotation{};
  SightPoint eye{};
  std::int16_t floor = 0;
  std::array<std::int16_t, 2> centre{};
  std::uint32_t cells = 0;
  std::vector<std::array<std::uint8_t, 2>> hidden;
  std::vector<SightBlocker> blockers;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<CameraSight>("CameraSight", field("camera", &CameraSight::camera),
                               field("rotation", &CameraSight::rotation), field("eye", &CameraSight::eye),
                               field("floor", &CameraSight::floor), field("centre", &CameraSight::centre),
                               field("cells", &CameraSight::cells), field("hidden", &CameraSight::hidden),
                               field("blockers", &CameraSight::blockers));
  }
};

// One name per furniture piece of the design's inside: its stock item's
// label, or the item text when the catalogue lacks it.
std::vector<std::string> furniture_labels(const HouseDesign& design);

// The sight from the camera at `yaw` over the scene, the floor and centre the
// camera's target stands on, and what hides the hidden cells: furniture by
// name, else "the walls" inside (`storey`) or "the house" outside.
CameraSight trace_camera_sight(const CameraScene& scene, const std::vector<std::string>& names, bool storey,
                               std::int16_t yaw);

}  // namespace tw::core::house
