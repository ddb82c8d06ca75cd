// Any bytes as a house design, and every design the reader accepts through
// the design check and the house file's checks: never a fault, problems that
// are well formed, the early stops keeping their promise, the house file's
// verdict agreeing with the problems, and a design that passes coming back
// unchanged from its written house file. The inside's checks also run on
// their own, with the stock's furniture and with a stock that knows none:
// they only append, every problem well formed, nothing without an inside.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tw-core/house/checks.hpp"
#include "tw-core/house/house_file_io.hpp"
#include "tw-core/house/inside/storeys.hpp"
#include "tw-core/house/plan.hpp"
#include "tw-core/house/styles.hpp"

namespace {

namespace house = tw::core::house;

void check(bool ok) {
  if (!ok) std::abort();
}

bool upper_snake(std::string_view code) {
  if (code.empty()) return false;
  for (char c : code) {
    if (!((c >= 'A' && c <= 'Z') || c == '_' || (c >= '0' && c <= '9'))) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto read = house::parse_house_design_json(text);
  if (!read) return 0;
  const house::HouseDesign& d = *read;

  const auto problems = house::list_design_problems(d);
  bool error = false;
  for (const auto& p : problems) {
    check(upper_snake(p.code));
    check(!p.message.empty());
    error |= p.error;
  }
  if (!house::find_house_style(d.style)) check(problems.size() == 1 && problems[0].code == "STYLE");
  if (d.wings.empty() && house::find_house_style(d.style)) check(!problems.empty() && problems.back().code == "NO_WINGS");
  (void)house::write_house_problems_json(problems);

  const auto verdict = house::check_house_file_design(d);
  if (verdict) check(!error);
  if (!verdict && verdict.error().code == "TWHOUSE_PLAN") check(error);
  if (verdict) {
    auto bytes = house::write_house_file(d, "Tarnwick");
    check(bytes.has_value());
    auto back = house::read_house_file(*bytes);
    check(back && back->design == d);
  }

  const house::ModuleMap map = house::map_wing_modules(d);
  const auto doors = house::design_outside_doors(d, map);
  auto no_stock = +[](std::string_view) -> std::optional<house::FurnitureFootprint> { return std::nullopt; };
  for (auto* footprint : {&house::furniture_footprint, no_stock}) {
    std::vector<house::HouseProblem> inside(1, house::HouseProblem{false, "BEFORE", "Kept.", std::nullopt});
    house::list_inside_problems(d, map, doors, footprint, inside);
    check(inside.front().code == "BEFORE");
    if (!d.inside) check(inside.size() == 1);
    for (std::size_t i = 1; i < inside.size(); ++i) {
      check(upper_snake(inside[i].code));
      check(!inside[i].message.empty());
    }
  }
  return 0;
}
