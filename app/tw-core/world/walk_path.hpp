#pragma once
// The request and reply records of a character's walk path: `WalkRequest`
// (the `req` of world_walk_path) and `WalkPath` with its waypoints.

#include <array>
#include <cstdint>
#include <variant>
#include <vector>

#include "tw-core/json/fields.hpp"

namespace tw::core::json {
class Reader;
class Writer;
class Value;
template <class T>
struct Codec;
}  // namespace tw::core::json

namespace tw::core::world {

struct WalkRequest {
  std::uint32_t chunk = 0;
  std::uint32_t pack = 0;
  std::uint32_t slot = 0;
  std::int16_t x = 0;
  std::int16_t h = 0;
  std::int16_t z = 0;
  std::uint16_t dir = 0;   // 4096 to a full turn
  std::uint32_t walk = 0;  // the walk program's first word in the D section: the branch's `at` + 10
  std::vector<std::uint16_t> flags;  // event flags taken as set

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<WalkRequest>("WalkRequest", field("chunk", &WalkRequest::chunk), field("pack", &WalkRequest::pack),
                               field("slot", &WalkRequest::slot), field("x", &WalkRequest::x),
                               field("h", &WalkRequest::h), field("z", &WalkRequest::z),
                               field("dir", &WalkRequest::dir), field("walk", &WalkRequest::walk),
                               field("flags", &WalkRequest::flags, defaulted));
  }
  friend bool operator==(const WalkRequest&, const WalkRequest&) = default;
};

// What the actor does at a waypoint.
namespace walk_step {
struct Turn {
  std::uint16_t dir = 0;
  static constexpr auto json_record() { return json::record<Turn>("Turn", json::field("dir", &Turn::dir)); }
  friend bool operator==(const Turn&, const Turn&) = default;
};
struct Walk {
  std::uint16_t steps = 0;
  static constexpr auto json_record() { return json::record<Walk>("Walk", json::field("steps", &Walk::steps)); }
  friend bool operator==(const Walk&, const Walk&) = default;
};
// Waits here until the flag is set.
struct Wait {
  std::uint16_t flag = 0;
  static constexpr auto json_record() { return json::record<Wait>("Wait", json::field("flag", &Wait::flag)); }
  friend bool operator==(const Wait&, const Wait&) = default;
};
// Leaves the map (once a non-zero flag is set).
struct Hide {
  std::uint16_t flag = 0;
  static constexpr auto json_record() { return json::record<Hide>("Hide", json::field("flag", &Hide::flag)); }
  friend bool operator==(const Hide&, const Hide&) = default;
};
// Starts over from its spot once the flag is set.
struct Replace {
  std::uint16_t flag = 0;
  static constexpr auto json_record() {
    return json::record<Replace>("Replace", json::field("flag", &Replace::flag));
  }
  friend bool operator==(const Replace&, const Replace&) = default;
};
struct Stop {
  static constexpr auto json_record() { return json::record<Stop>("Stop"); }
  friend bool operator==(const Stop&, const Stop&) = default;
};
struct Loop {
  static constexpr auto json_record() { return json::record<Loop>("Loop"); }
  friend bool operator==(const Loop&, const Loop&) = default;
};
}  // namespace walk_step

struct WalkStep {
  std::variant<walk_step::Turn, walk_step::Walk, walk_step::Wait, walk_step::Hide, walk_step::Replace,
               walk_step::Stop, walk_step::Loop>
      value;

  static constexpr auto json_tagged() {
    return json::tagged<WalkStep>("WalkStep", "kind", &WalkStep::value, "turn", "walk", "wait", "hide", "replace",
                                  "stop", "loop");
  }
  friend bool operator==(const WalkStep&, const WalkStep&) = default;
};

// A point where a step begins: x, h, z, frame, then the step's keys from
// `kind` on, in the same object.
struct Waypoint {
  std::int16_t x = 0;
  std::int16_t h = 0;
  std::int16_t z = 0;
  std::uint32_t frame = 0;  // game frames from the start of the walk
  WalkStep step;
  friend bool operator==(const Waypoint&, const Waypoint&) = default;
};

struct WalkPath {
  std::vector<std::array<std::int16_t, 3>> points;  // corners of the walked line (x, h, z), from the start
  std::vector<Waypoint> waypoints;
  bool loops = false;
  std::uint32_t frames = 0;  // one pass
  std::int32_t reach = 0;    // farthest distance from the start spot

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<WalkPath>("WalkPath", field("points", &WalkPath::points), field("waypoints", &WalkPath::waypoints),
                            field("loops", &WalkPath::loops), field("frames", &WalkPath::frames),
                            field("reach", &WalkPath::reach));
  }
  friend bool operator==(const WalkPath&, const WalkPath&) = default;
};

}  // namespace tw::core::world

namespace tw::core::json {
template <>
struct Codec<world::Waypoint> {
  static bool read(Reader& r, world::Waypoint& out);
  static void write(Writer& w, const world::Waypoint& v);
  static Value to_value(const world::Waypoint& v);
};
}  // namespace tw::core::json
