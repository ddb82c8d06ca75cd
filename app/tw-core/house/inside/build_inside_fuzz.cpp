// Any design the reader accepts, built into its storeys on the three
// interior pages with a one-quad prop for every stock piece it names: never
// a fault; a build that succeeds has one storey per storey of the list, each
// with a whole walk grid, pieces in list order, and one door record per
// front door, hatch and stair; a failure names its cause.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "tw-core/house/inside/build_inside.hpp"
#include "tw-core/house/inside/fixtures_test.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace house = tw::core::house;
  const auto check = [](bool ok) {
    if (!ok) std::abort();
  };
  auto read = house::parse_house_design_json(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!read || !read->inside) return 0;
  const house::HouseDesign& d = *read;
  // Big plans and many pieces take long without finding more.
  if (d.wings.size() > 8 || d.storeys > 4 || d.inside->furniture.size() > 32) return 0;
  for (const auto& w : d.wings)
    if (w.length > 8) return 0;
  if (d.inside->cellar && d.inside->cellar->outline.size() > 4) return 0;

  static const house::InsidePages pages = house::inside_test::interior_pages();
  house::InsideProps props;
  for (const auto& piece : d.inside->furniture) {
    if (const auto size = house::furniture_footprint(piece.item)) {
      props.emplace(piece.item, house::inside_test::quad_prop(size->cols, size->rows, 128));
    }
  }
  const house::ModuleMap map = house::map_wing_modules(d);
  const house::StoreyAreas areas = house::placeholder_storey_areas(d);
  const auto built = house::build_inside(d, map, areas, pages, props, {});
  if (!built) {
    check(!built.error().code.empty() && !built.error().message.empty());
    return 0;
  }
  const auto list = house::inside_storey_list(d);
  check(built->storeys.size() == list.size());
  for (std::size_t i = 0; i < list.size(); ++i) {
    const auto& s = built->storeys[i];
    check(s.storey == list[i] && s.area == areas.at(list[i]));
    check(s.chunk.heights.size() == 16384 && s.chunk.zones.size() == 16384);
    std::size_t last = 0;
    for (const auto& p : s.pieces) {
      check(p.index < d.inside->furniture.size() && p.index >= last);
      check(d.inside->furniture[p.index].storey == s.storey && p.first_group <= p.end_group);
      check(p.end_group <= s.chunk.groups.size());
      last = p.index;
    }
  }
  const bool hatch = d.inside->cellar && d.inside->cellar->hatch;
  check(built->doors.size() == house::design_outside_doors(d, map).size() + (hatch ? 1 : 0) + d.inside->stairs.size());
  for (const auto& spot : built->spots) check(spot.column < 128 && spot.row < 128);
  for (const auto& r : built->residents) check(r.index < d.inside->residents.size() && r.walk.size() <= 60);
  for (const auto& p : built->problems) check(p.error && !p.message.empty());
  return 0;
}
