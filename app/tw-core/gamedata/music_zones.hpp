#pragma once
// The spare zones of the zone table (sys/9) that a house's own song can take.

#include <cstdint>

#include "tw-core/error/core_error.hpp"

namespace tw::core::gamedata {

inline constexpr std::uint8_t kFirstSpareMusicZone = 0x28;
inline constexpr std::uint8_t kLastSpareMusicZone = 0x3F;
inline constexpr unsigned kSpareMusicZoneCount = kLastSpareMusicZone - kFirstSpareMusicZone + 1;

// MUSIC_ZONES_FULL: every spare zone already plays another song or was changed.
CommandError music_zones_full_error();

}  // namespace tw::core::gamedata
