// Any bytes as a .twhouse file being imported: the reader never reads
// outside the text and refuses only with its own codes; a file it takes in
// holds a design the import checks pass, and that design exported again
// imports as the same design.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include "tw-core/house/checks.hpp"
#include "tw-core/house/house_file_io.hpp"

namespace {

namespace house = tw::core::house;

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto file = house::read_house_file(text);
  if (!file) {
    static const std::set<std::string> allowed = {"TWHOUSE_BAD", "TWHOUSE_NEWER", "TWHOUSE_STYLE", "TWHOUSE_ITEM",
                                                  "TWHOUSE_PLAN"};
    check(allowed.contains(file.error().code));
    check(!file.error().message.empty());
    return 0;
  }
  check(house::check_house_file_design(file->design).has_value());
  for (const auto& p : house::list_design_problems(file->design)) check(!p.error);
  auto written = house::write_house_file(file->design, "Tarnwick fuzz");
  if (!written) {
    // Only a string of the design that isn't UTF-8 stops the export.
    check(written.error().code == "TWHOUSE_WRITE");
    return 0;
  }
  auto again = house::read_house_file(*written);
  check(again && again->design == file->design);
  return 0;
}
