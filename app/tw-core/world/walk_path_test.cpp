/*
 * Pins the exact JSON text of a walk path reply, then checks that the text reads back to an equal
 * record and that the value tree writes the same text.
 */
#include "tw-core/world/walk_path.hpp"

#include <gtest/gtest.h>

#include <optional>

#include "tw-core/json/record.hpp"

namespace tw::core::world {
namespace {

TEST(WalkPath, ReplyRecordsInKeyOrder) {
  WalkPath path;
  path.points = {{{-100, -133, -132}}, {{-100, -133, 68}}};
  // One waypoint for each of the seven step kinds, so a renamed `kind` or a changed alternative
  // order shows up in the text. Stop and loop carry no key beyond `kind`.
  path.waypoints = {
      {-100, -133, -132, 0, WalkStep{walk_step::Turn{1024}}},
      {-100, -133, -132, 4, WalkStep{walk_step::Walk{25}}},
      {-100, -133, 68, 54, WalkStep{walk_step::Wait{300}}},
      {-100, -133, 68, 54, WalkStep{walk_step::Hide{0}}},
      {-100, -133, 68, 54, WalkStep{walk_step::Replace{7}}},
      {-100, -133, 68, 60, WalkStep{walk_step::Stop{}}},
      {-100, -133, 68, 60, WalkStep{walk_step::Loop{}}},
  };
  path.loops = true;
  path.frames = 60;
  // Matches the sample line, which runs along z from -132 to 68, a distance of 200.
  path.reach = 200;
  const std::string text = json::to_text(path);
  EXPECT_EQ(text,
            R"({"points":[[-100,-133,-132],[-100,-133,68]],"waypoints":[)"
            R"({"x":-100,"h":-133,"z":-132,"frame":0,"kind":"turn","dir":1024},)"
            R"({"x":-100,"h":-133,"z":-132,"frame":4,"kind":"walk","steps":25},)"
            R"({"x":-100,"h":-133,"z":68,"frame":54,"kind":"wait","flag":300},)"
            R"({"x":-100,"h":-133,"z":68,"frame":54,"kind":"hide","flag":0},)"
            R"({"x":-100,"h":-133,"z":68,"frame":54,"kind":"replace","flag":7},)"
            R"({"x":-100,"h":-133,"z":68,"frame":60,"kind":"stop"},)"
            R"({"x":-100,"h":-133,"z":68,"frame":60,"kind":"loop"}],"loops":true,"frames":60,"reach":200})");
  // The same records read back, and the same members as a value tree.
  EXPECT_EQ(json::from_text<WalkPath>(text).value(), path);
  // Waypoint has separate code for text and for the value tree; this holds the two to the same
  // members.
  EXPECT_EQ(json::to_text(json::from_text<json::Value>(text).value()), json::to_text(json::to_value(path)));
  // No path is the reply null.
  EXPECT_EQ(json::to_text(std::optional<WalkPath>{}), "null");
}

}  // namespace
}  // namespace tw::core::world
