/*
 * Builds the error for used-up spare zones; its bounds and count come from the constants, so 0x28
 * to 0x3F reads as 24.
 */
#include "tw-core/gamedata/music_zones.hpp"

#include <fmt/format.h>

namespace tw::core::gamedata {

CommandError music_zones_full_error() {
  return CommandError{
      "MUSIC_ZONES_FULL",
      fmt::format("Every spare zone (0x{:02X}\u20130x{:02X}) already plays another song or was changed; houses can "
                  "play {} songs of their own.",
                  kFirstSpareMusicZone, kLastSpareMusicZone, kSpareMusicZoneCount)};
}

}  // namespace tw::core::gamedata
