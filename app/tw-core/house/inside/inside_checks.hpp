#pragma once
// The checks of a house's inside, run by the design check in this order:
// scale, storey sizes, the way in, the cellar and its hatch, inner walls,
// stairs, furniture and their actions, what stands in the way, chest flags,
// room finishes, rooms nobody reaches, residents and their routes, music,
// locks and lit fires. list_inside_problems (checks.hpp) appends them.

#include <cstddef>
#include <string>
#include <string_view>

#include "tw-core/house/design.hpp"

namespace tw::core::house {

// The name trimmed, or "Resident {position}" (counted from 1) when blank.
std::string resident_label(const Resident& resident, std::size_t position);

// Empty once white space (any Unicode white space) is trimmed.
bool is_blank_text(std::string_view text);

}  // namespace tw::core::house
