#pragma once
// The design check: everything wrong with a house design, in a fixed order,
// each problem an error (it blocks building and saving) or a warning, with a
// stable code, one sentence and the module to blame when there is one. A
// pure function of the design that never fails: any design the reader
// accepts gets a list. It stops early when the style is unknown, when there
// are no wings, and after the wing checks when any of them found an error.

#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "tw-core/house/design.hpp"
#include "tw-core/house/inside/storeys.hpp"
#include "tw-core/house/plan.hpp"
#include "tw-core/house/reports.hpp"

namespace tw::core::house {

// The items a yard prop may name, in their listing order.
std::span<const std::string_view> yard_prop_ids();
bool is_yard_prop(std::string_view item);

// Whether the stock catalogue holds `item` as furniture: an Interiors piece
// with a footprint (furniture_footprint).
bool is_known_furniture(std::string_view item);

// The problems of a design's inside, appended to `out` in their fixed order
// (inside/inside_checks.hpp). `footprint` tells the furniture the stock
// holds; the design check passes furniture_footprint.
void list_inside_problems(const HouseDesign& design, const ModuleMap& map, std::span<const OutsideDoor> doors,
                          std::optional<FurnitureFootprint> (*footprint)(std::string_view),
                          std::vector<HouseProblem>& out);

std::vector<HouseProblem> list_design_problems(const HouseDesign& design);

}  // namespace tw::core::house
