#pragma once
// Docks painted on new land and the boarding table of ovr/2 that lets the
// ship board at them.

#include <array>
#include <cstdint>
#include <span>

#include "tw-core/edit/area/kit_requests.hpp"
#include "tw-core/bytes/bytes.hpp"
#include "tw-core/error/edit_error.hpp"
#include "tw-core/json/fields.hpp"

namespace tw::core::edit {

// The eight i16 words (four x, z points) of a dock's boarding entry.
std::array<std::int16_t, 8> dock_boarding_points(const Dock& dock);
std::array<std::uint8_t, 16> dock_boarding_entry(const Dock& dock);

// The current ovr/2 with the slot 0 and 1 entries written from the first dock
// of each slot (or restored from retail); DOCK_TABLE when either file lacks
// the retail mark or is too short for the table.
EditResult<Bytes> add_docks(ByteSpan retail, ByteSpan current, std::span<const Dock> docks);

}  // namespace tw::core::edit
