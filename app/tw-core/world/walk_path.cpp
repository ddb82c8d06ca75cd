/*
 * Reads and writes a waypoint as one flat JSON object, although in memory its position and its
 * step are separate. Reading goes over the same object twice, first for the position and then for
 * the step, and writing splices the position into the step's own text.
 */
#include "tw-core/world/walk_path.hpp"

#include <fmt/format.h>

#include <string>
#include <utility>

#include "tw-core/json/record.hpp"

namespace tw::core::world {
namespace {

// The position part of a waypoint, read from the same object as its step.
struct WaypointAt {
  std::int16_t x = 0;
  std::int16_t h = 0;
  std::int16_t z = 0;
  std::uint32_t frame = 0;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<WaypointAt>("Waypoint", field("x", &WaypointAt::x), field("h", &WaypointAt::h),
                              field("z", &WaypointAt::z), field("frame", &WaypointAt::frame));
  }
};

}  // namespace
}  // namespace tw::core::world

namespace tw::core::json {

bool Codec<world::Waypoint>::read(Reader& r, world::Waypoint& out) {
  if (r.skip_whitespace() != '{') return r.invalid_type_at_peek("struct Waypoint");
  const std::size_t start = r.mark();
  world::WaypointAt at;
  if (!json::read(r, at)) return false;
  // Each pass consumes the whole object, so the reader must return to the opening brace or the
  // step would be read from the text after it.
  r.rewind(start);
  if (!json::read(r, out.step)) return false;
  out.x = at.x;
  out.h = at.h;
  out.z = at.z;
  out.frame = at.frame;
  return true;
}

void Codec<world::Waypoint>::write(Writer& w, const world::Waypoint& v) {
  // The step's own object, with the position keys put in front of `kind`.
  const std::string step = to_text(v.step);
  // substr(1) drops the step's opening brace, so {"kind":"stop"} ends up as
  // {"x":1,"h":2,"z":3,"frame":4,"kind":"stop"}. The comma before it relies on the step having at
  // least one key, which `kind` supplies.
  w.raw(fmt::format(R"({{"x":{},"h":{},"z":{},"frame":{},{})", v.x, v.h, v.z, v.frame, step.substr(1)));
}

Value Codec<world::Waypoint>::to_value(const world::Waypoint& v) {
  Value value = json::to_value(v.step);
  Object members = std::move(*value.as_object());
  members.insert_or_assign("x", Value(v.x));
  members.insert_or_assign("h", Value(v.h));
  members.insert_or_assign("z", Value(v.z));
  members.insert_or_assign("frame", Value(v.frame));
  return Value(std::move(members));
}

}  // namespace tw::core::json
