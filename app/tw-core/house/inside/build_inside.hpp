#pragma once
// The storey builder: a house design's inside built into one new chunk per
// storey (the cellar first, then the ground floor up), each with its shell,
// light, walk grid, furniture, action spots and residents, and the door
// records that join the storeys to each other, the ground floor to the yard
// through the front doors and the cellar to the yard through its hatch.
// Nothing is read from the disc here: the pages, props and video memory come
// from the caller.

#include <cstdint>
#include <functional>
#include <memory>
#include <variant>
#include <vector>

#include "tw-core/edit/area/area_requests.hpp"
#include "tw-core/edit/area/chunk_model.hpp"
#include "tw-core/error/edit_error.hpp"
#include "tw-core/house/design.hpp"
#include "tw-core/house/inside/grid.hpp"
#include "tw-core/house/inside/residents.hpp"
#include "tw-core/house/inside/shell.hpp"
#include "tw-core/house/inside/storey_walk.hpp"
#include "tw-core/house/inside/storeys.hpp"
#include "tw-core/house/plan.hpp"
#include "tw-core/house/reports.hpp"
#include "tw-core/vram/vram.hpp"

namespace tw::core::house {

struct BuiltStorey {
  std::int8_t storey = 0;
  std::uint32_t area = 0;
  edit::ChunkModel chunk;
  std::vector<PlacedPiece> pieces;
  // Summed over the placements of the shell and every piece.
  std::uint32_t polygons = 0;
  std::uint32_t tiles = 0;
  std::uint32_t palettes = 0;
};

// The way in through a front door: its DoorEnd on the ground floor.
struct InsideFrontDoor {
  Module module;
  Side side = Side::North;
  edit::DoorEnd inside;
  friend bool operator==(const InsideFrontDoor&, const InsideFrontDoor&) = default;
};
// A stair from `storey` to the one above.
struct InsideStairLink {
  std::int8_t storey = 0;
  Cell foot{};
  edit::DoorEnd bottom;
  edit::DoorEnd top;
  friend bool operator==(const InsideStairLink&, const InsideStairLink&) = default;
};
// The yard's hatch at `module` down into the cellar.
struct InsideHatchLink {
  Side side = Side::North;
  Cell module{};
  edit::DoorEnd cellar;
  friend bool operator==(const InsideHatchLink&, const InsideHatchLink&) = default;
};
struct InsideDoor {
  std::variant<InsideFrontDoor, InsideStairLink, InsideHatchLink> value;
  friend bool operator==(const InsideDoor&, const InsideDoor&) = default;
};

struct BuiltInside {
  std::vector<BuiltStorey> storeys;  // in storey-list order
  std::vector<InsideDoor> doors;     // front doors, the hatch, then the stairs
  std::vector<InsideSpot> spots;
  std::vector<PlacedResident> residents;
  std::vector<HouseProblem> problems;  // residents left out, and why
};

// The video memory an area would be shown with, or none.
using AreaView = std::function<std::shared_ptr<const vram::Vram>(std::uint32_t area)>;

// INSIDE_AREAS "{storey name} has no area to build into."
EditResult<std::uint32_t> inside_storey_area(const StoreyAreas& areas, std::int8_t storey);

// INSIDE_NONE, INSIDE_PAGES, INSIDE_AREAS, ROOM_FINISH, INSIDE_FINISH,
// FURNITURE_MISSING, FURNITURE_OFF, or a placement's error; nothing built is
// returned with a failure. Changes none of its inputs.
EditResult<BuiltInside> build_inside(const HouseDesign& design, const ModuleMap& map, const StoreyAreas& areas,
                                     const InsidePages& pages, const InsideProps& props, const AreaView& view);

}  // namespace tw::core::house
