#pragma once
// What the scene fuzz targets share: the trigonometric and talk tables made
// as the game holds them, and the little-endian reading of their head bytes.

#include <cmath>
#include <cstdint>
#include <memory>

#include "tw-core/scene/tables.hpp"

namespace tw::core::scene::fuzz {

inline std::shared_ptr<const SceneTables> tables() {
  static const std::shared_ptr<const SceneTables> t = [] {
    auto out = std::make_shared<SceneTables>();
    for (std::size_t i = 0; i < kTrigEntries; ++i) {
      out->sine[i] = static_cast<std::int16_t>(std::lround(4096.0 * std::sin(static_cast<double>(i) * M_PI / 2048.0)));
      out->arctangent[i] =
          static_cast<std::int16_t>(std::lround(std::atan(static_cast<double>(i) / 1024.0) * 2048.0 / M_PI));
    }
    out->talk_radius_sq = {0, 10000, 22500, 40000};
    out->half_size = {0, 24, 32, 48};
    out->item_names.assign(kItemNames, "Herb");
    out->toy_names.assign(kToyNames, "Ball");
    out->knight_poses.assign(kKnightPoseLists, Animation{1, 2, 3});
    return out;
  }();
  return t;
}

inline std::uint16_t u16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

}  // namespace tw::core::scene::fuzz
