// Any bytes as a house design; every design the check passes through the
// house mesh builder and the prefab assembly (with a small prop for each
// yard prop id): never a fault, only the builders' own refusals, and a
// prefab whose every index lands in its list, within the vertex limit,
// built the same twice, whose cost can be measured.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include "tw-core/house/builder.hpp"
#include "tw-core/house/checks.hpp"
#include "tw-core/house/synthetic_page_test.hpp"
#include "tw-core/house/yard.hpp"
#include "tw-core/kit/place.hpp"

namespace {

namespace house = tw::core::house;
namespace kit = tw::core::kit;

void check(bool ok) {
  if (!ok) std::abort();
}

// Every yard prop id as a two-cell prefab with one solid cell.
const house::YardStock& fuzz_stock() {
  static const house::YardStock stock = [] {
    house::YardStock s;
    for (const auto id : house::yard_prop_ids()) {
      kit::Prefab p;
      p.name = std::string(id);
      p.source_chunk = 78;
      p.area = {0, 0, 1, 0};
      p.pool = {{0, 0, 0}, {64, 0, 0}, {0, -32, 0}, {64, -32, 0}};
      kit::PrefabPrim q;
      q.prim = {2, 0x28, 4, {0, 1, 2, 3}, {}, {}, 0, 0};
      p.prims = {q};
      p.heights = {kit::CellHeight::blocked(), kit::CellHeight::rel(0)};
      s.props.emplace(std::string(id), std::move(p));
    }
    return s;
  }();
  return stock;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto read = house::parse_house_design_json(text);
  if (!read) return 0;
  const house::HouseDesign& d = *read;
  for (const auto& p : house::list_design_problems(d)) {
    if (p.error) return 0;
  }
  static const house::StylePages pages = house::page_test::synthetic_pages();

  auto mesh = house::build_house_mesh(d, pages);
  if (!mesh) {
    static const std::set<std::string> allowed = {"HOUSE_SIZE", "HOUSE_TEXTURE", "HOUSE_PALETTE", "ROOF_JOIN"};
    check(allowed.contains(mesh.error().code));
    return 0;
  }
  check(kit::check_prefab_shape(*mesh).has_value());
  check(mesh->pool.size() <= house::kMaxHouseVertices);
  auto again = house::build_house_mesh(d, pages);
  check(again && *again == *mesh);

  auto prefab = house::build_house_prefab(d, pages, fuzz_stock());
  if (!prefab) {
    static const std::set<std::string> allowed = {"HOUSE_SIZE",    "HOUSE_TEXTURE", "HOUSE_PALETTE", "ROOF_JOIN",
                                                  "PROP_OFF_PLOT", "PROP_ON_HOUSE", "YARD_BUILD"};
    // The kit's own refusals of putting the pieces together start with
    // PREFAB_ or CHUNK_.
    const std::string& code = prefab.error().code;
    check(allowed.contains(code) || code.starts_with("PREFAB_") || code.starts_with("CHUNK_"));
    return 0;
  }
  check(kit::check_prefab_shape(*prefab).has_value());
  if (d.yard) {
    check(prefab->area.c1 - prefab->area.c0 + 1 == 4 * d.yard->size[0]);
    check(prefab->area.r1 - prefab->area.r0 + 1 == 4 * d.yard->size[1]);
  }
  auto budget = house::compute_house_budget(d, *prefab, pages);
  check(budget.has_value());
  check(budget->polygons == prefab->prims.size());
  check(budget->house + budget->yard >= budget->polygons || budget->house > budget->polygons);
  return 0;
}
