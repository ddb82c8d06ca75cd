/*
 * Pins the full message; the literal is split after \x93, the dash's last UTF-8 byte, because the
 * escape would swallow the next 0.
 */
#include "tw-core/gamedata/music_zones.hpp"

#include <gtest/gtest.h>

namespace tw::core::gamedata {
namespace {

TEST(MusicZones, FullErrorNamesTheSpareRange) {
  EXPECT_EQ(music_zones_full_error(),
            (CommandError{"MUSIC_ZONES_FULL",
                          "Every spare zone (0x28\xE2\x80\x93" "0x3F) already plays another song or was changed; "
                          "houses can play 24 songs of their own."}));
}

}  // namespace
}  // namespace tw::core::gamedata
