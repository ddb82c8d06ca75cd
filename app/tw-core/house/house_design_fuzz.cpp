// Any bytes as a house design: the reader never reads outside the text; a
// design it accepts writes in each form and reads back from each to the same
// design, reads the same from its parsed value, and goes through the yard
// and light helpers whatever its values.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "tw-core/house/design.hpp"
#include "tw-core/json/record.hpp"
#include "tw-core/json/value.hpp"

namespace {

namespace house = tw::core::house;
namespace json = tw::core::json;

void check(bool ok) {
  if (!ok) std::abort();
}

void use_helpers(const house::HouseDesign& d) {
  unsigned sum = 0;
  if (d.yard) {
    sum += house::plot_end(*d.yard)[0];
    sum += house::plot_off_plan(*d.yard);
    for (const auto& w : d.wings) sum += house::plot_holds(*d.yard, w.at[0], w.at[1]);
  }
  if (d.inside) {
    for (const auto& room : d.inside->rooms) sum += house::tint_light(room.tint)[1];
  }
  volatile unsigned sink = sum;
  (void)sink;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto read = house::parse_house_design_json(text);
  if (!read) {
    check(!read.error().message.empty());
    return 0;
  }
  const house::HouseDesign& d = *read;
  use_helpers(d);

  std::string compact;
  house::write_house_design_json(d, compact);
  auto again = house::parse_house_design_json(compact);
  check(again && *again == d);

  std::string pretty;
  house::write_house_design_pretty(d, pretty, "  ");
  auto from_pretty = house::parse_house_design_json(pretty);
  check(from_pretty && *from_pretty == d);
  check(json::indent_text(compact) == pretty);

  const json::Value value = house::house_design_to_value(d);
  auto from_value = house::house_design_from_value(value);
  check(from_value && *from_value == d);

  // The parsed value of the same text reads the same design, unless it holds
  // a key twice (a value keeps one) or nests deeper than a value may.
  if (auto tree = json::parse(text, json::DuplicateKeys::Refuse)) {
    auto from_tree = house::house_design_from_value(*tree);
    check(from_tree && *from_tree == d);
  }
  return 0;
}
