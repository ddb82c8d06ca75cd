/*
 * Checks a house's length first, then its optional door and chimney against that length, stopping
 * at the first error.
 */
#include "tw-core/kit/kit_args.hpp"

namespace tw::core::kit {

EditResult<void> check_house_spec(const HouseSpec& spec) {
  if (spec.length == 0 || spec.length > kMaxHouseModules) {
    return edit_error("HOUSE_SIZE", "A house is 1 to {} modules long.", kMaxHouseModules);
  }
  // An unset module passes; with length 3, module 2 passes and 3 is refused.
  const auto past_end = [&](const std::optional<std::uint8_t>& module) { return module && *module >= spec.length; };
  if (past_end(spec.door) || past_end(spec.chimney)) {
    return edit_error("HOUSE_MODULE", "Doors and chimneys go in modules 0 to {}.", spec.length - 1);
  }
  return {};
}

}  // namespace tw::core::kit
