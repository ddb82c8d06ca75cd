#pragma once
// The arena modules (battle overlays ovr/m) that hold every routine an
// enemy's scripts name: bit m of the mask for module m.

#include <cstdint>
#include <vector>

#include "tw-core/bytes/bytes.hpp"
#include "tw-core/gamedata/locations.hpp"

namespace tw::core::gamedata {

inline constexpr std::uint32_t kAnyModule = 0xFFFFFFFF;
inline constexpr std::uint32_t kRoutineWindowStart = 0x8014F000;
inline constexpr std::uint32_t kRoutineWindowEnd = 0x8014F000 + 0x4000;

// The AND of the module masks of every routine in the window that the
// profile's script lists name (through the ovr/4 pointer list), looked up in
// `entries` when it isn't empty, else in the built-in rows; 0xFFFFFFFF when
// none counts. `section` is the profile section, `e` the name extension.
std::uint32_t enemy_module_mask(ByteSpan section, unsigned e, const std::vector<std::uint32_t>& pointers,
                                const ModuleEntryMap& entries);

}  // namespace tw::core::gamedata
