// Any bytes as a house design, and what the reader accepts through the plan
// grid, the roof planner, the chimney tops, the plan drawing and the inside
// light: nothing reads out of bounds or overflows, an accepted roof covers
// every house module with faces whose planes meet its corner heights, and
// the drawing holds one element for each thing it draws.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "tw-core/house/design.hpp"
#include "tw-core/house/inside_light.hpp"
#include "tw-core/house/plan.hpp"
#include "tw-core/house/plan_svg.hpp"
#include "tw-core/house/roof.hpp"
#include "tw-core/house/styles.hpp"

namespace {

namespace house = tw::core::house;

// Unlike assert, this stays active in builds with NDEBUG, and the fuzzer reports the abort as a
// crash.
void check(bool ok) {
  if (!ok) std::abort();
}

std::size_t count(const std::string& text, std::string_view what) {
  std::size_t n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

void check_roof(const house::HouseDesign& d, const house::ModuleMap& map) {
  const auto plan = house::plan_roof(d, map);
  const auto tops = house::design_chimney_tops(d);
  // The roof planner and the chimney tops have to accept or refuse the same designs, with equal
  // errors.
  check(plan.has_value() == tops.has_value());
  if (!plan) {
    check(plan.error().code == "STYLE" || plan.error().code == "ROOF_JOIN");
    check(!plan.error().message.empty() && tops.error() == plan.error());
    return;
  }
  // Equal sizes, together with the contains check in the loop, mean that the roof has exactly the
  // modules of the house.
  check(plan->size() == map.size());
  const auto style = house::find_house_style(d.style);
  check(style.has_value());
  for (const auto& [m, roof] : *plan) {
    check(map.contains(m));
    check(roof.faces.size() == 1 || roof.faces.size() == 2);
    for (const house::RoofFace& f : roof.faces) {
      // A module's roof is one face over all four corners or two triangles.
      check(f.corners.size() == (roof.faces.size() == 1 ? 4u : 3u));
      for (std::uint8_t k : f.corners) {
        // Bit 0 of the corner index steps in x and bit 1 in z: corner 3 of module (2, 5) lies at x
        // = 3 * 128 = 384 and z = 6 * 128 = 768.
        const std::int32_t x = (std::int32_t{m.x} + (k & 1)) * 128;
        const std::int32_t z = (std::int32_t{m.z} + (k >> 1)) * 128;
        check(house::roof_plane_height(f.plane, (*style)->pitch, x, z) == roof.heights[k]);
      }
    }
  }
  std::size_t on_house = 0;
  // Counts chimneys, not modules: two in one module add two, and one off the house adds nothing.
  for (const auto& c : d.chimneys) on_house += plan->contains(house::cell_module(c));
  check(tops->size() == on_house);
}

void check_drawing(const house::HouseDesign& d, const house::ModuleMap& map) {
  const std::string svg = house::draw_plan_svg(d);
  check(svg.starts_with("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 "));
  check(svg.ends_with("</svg>"));
  // Chimneys off the house are drawn as well, so [[2,1],[9,9]] calls for two rects even where only
  // one gets a top.
  check(count(svg, "<rect ") == (d.yard ? 1u : 0u) + map.size() + d.extras.size() + d.chimneys.size());
  check(svg.find('\n') == std::string::npos);
}

void light_rooms(const house::HouseDesign& d) {
  if (!d.inside) return;
  // The second point is extremely far away, to strain the distance arithmetic.
  const house::LightPoint points[] = {{0, 0}, {-1e30f, 3}};
  std::uint32_t sum = 0;
  for (const auto& room : d.inside->rooms) {
    house::CornerLight c;
    // The product can leave the 16-bit range and the cast wraps it: 200 * 257 = 51400 becomes
    // -14136.
    c.x = static_cast<std::int16_t>(room.at[0] * 257);
    c.z = static_cast<std::int16_t>(room.at[1] * -129);
    c.tint = house::tint_light(room.tint);
    c.window_light = room.window_light;
    c.windows = points;
    c.window_unit = room.storey;
    c.fires = points;
    c.fire_unit = room.at[0] - 128;
    const std::uint32_t rgb = house::inside_vertex_light(c);
    check(rgb <= 0xFFFFFF);
    sum += rgb;
  }
  // The volatile write keeps the sum in use.
  volatile std::uint32_t sink = sum;
  (void)sink;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto read = house::parse_house_design_json(text);
  if (!read) return 0;
  // The design has only been read, not put through list_design_problems, so everything below must
  // cope with designs that the check would refuse.
  const house::HouseDesign& d = *read;

  const house::ModuleMap map = house::map_wing_modules(d);
  // Runs one past the last wing on purpose: wing_end_joins has to bear an index equal to the
  // number of wings.
  for (std::size_t i = 0; i <= d.wings.size(); ++i) {
    for (const house::WingEnd& e : house::wing_end_joins(d, map, i)) {
      const bool names_other = e.kind == house::EndJoin::Joins || e.kind == house::EndJoin::Continues ||
                               e.kind == house::EndJoin::Abuts;
      // For the other kinds of end, other is not looked at.
      check(!names_other || (e.other < d.wings.size() && e.other != i));
    }
  }
  const house::PlanBounds b = house::design_plan_bounds(d);
  // The end bounds are exclusive, so min below end means at least one module. Only a design with
  // neither modules nor extras may have empty bounds.
  check((map.empty() && d.extras.empty()) || (b.min_x < b.end_x && b.min_z < b.end_z));
  for (const house::OutsideDoor& door : house::design_outside_doors(d, map)) check(map.contains(door.module));
  check(!house::summarise_plan(d).empty());

  check_roof(d, map);
  check_drawing(d, map);
  light_rooms(d);
  return 0;
}
