#pragma once
// The plan drawing a house file carries: a top-down SVG picture of the
// design's ground plan (wing modules, outside walls, ground-floor windows
// and doors, porches and balconies, chimneys, the yard's plot), one line of
// text, 24 pixels a module with a 12-pixel margin, north up. Made from the
// design alone, for people and browsers; never read back.

#include <string>

#include "tw-core/house/design.hpp"

namespace tw::core::house {

// Takes any design the reader accepts; never fails.
std::string draw_plan_svg(const HouseDesign& design);

}  // namespace tw::core::house
