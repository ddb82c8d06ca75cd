#pragma once
// The ten built-in house presets a new design starts from: complete, valid
// designs, six in the log style and the rest one or two per other style.

#include <string>
#include <vector>

#include "tw-core/house/design.hpp"
#include "tw-core/json/fields.hpp"

namespace tw::core::house {

struct HousePreset {
  std::string id;
  HouseDesign design;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<HousePreset>("HousePreset", field("id", &HousePreset::id), field("design", &HousePreset::design));
  }
  friend bool operator==(const HousePreset&, const HousePreset&) = default;
};

// The presets in their listing order, built afresh on every call.
std::vector<HousePreset> build_house_presets();

}  // namespace tw::core::house
