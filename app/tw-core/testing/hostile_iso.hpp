#pragma once
// Root directory records whose names no ISO 9660 writer would produce (slashes,
// "..", drive letters), for tests of code that turns disc names into paths.

#include <string_view>

#include "tw-core/testing/disc_builder.hpp"

namespace tw::core::testing {

// A copy of `disc` whose root record named `from` (as recorded, ";1" included)
// is named `to` instead. Both names must have the same length so every record
// keeps its size; the sector's EDC and parity are made anew. Throws
// std::invalid_argument when the lengths differ or no root record is `from`.
BuiltDisc rename_root_record(const BuiltDisc& disc, std::string_view from, std::string_view to);

}  // namespace tw::core::testing
