#pragma once
// The field camera's sight over a chunk: from every standable walk cell, the
// segment from the Knight's head to the eye of the camera that follows him is
// tested against the chunk's triangles; a cell whose segment crosses one is
// hidden, and the group of the nearest crossing is what hides it.

#include <array>
#include <cstdint>
#include <vector>

#include "tw-core/edit/area/chunk_model.hpp"

namespace tw::core::house {

// The town camera: pitch and yaw in 4096ths of a turn, distances in world units.
struct FieldCamera {
  std::int16_t pitch = 512;
  std::int16_t yaw = 0;
  std::int16_t distance = 2000;
  std::int16_t lift = 20;
  std::int16_t h = 892;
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

}  // namespace tw::core::house
