/*
 * Turns the result of a walk map lookup into a sentence for the user. One overload explains a
 * single probed point, the other a trigger box and the floor near it; both share the sentence for
 * a point outside the chunk. Nothing is measured here: the coordinates are only printed, and the
 * verdict comes from the variant passed in.
 */
#include "tw-core/world/walk_reach.hpp"

#include <fmt/format.h>

namespace tw::core::world {

namespace {

std::string outside_sentence(std::int32_t x, std::int32_t z) {
  // The range has a typographic minus sign and an ellipsis, while fmt writes negative coordinates
  // with an ASCII hyphen, so text comparisons must expect both.
  return fmt::format("({}, {}) is outside the chunk (\u22122048\u20262047).", x, z);
}

std::string unreachable_box_sentence(const NoFloorNear& near, std::int32_t x, std::int32_t z) {
  if (!near.nearest) {
    return fmt::format("The Knight can't reach a box at ({}, {}): there is no floor he can stand on near it.", x, z);
  }
  std::string out = fmt::format(
      "The Knight can't reach a box at ({}, {}): walls keep him {} units from it, and it fires within {}. The nearest "
      "he can stand is ({}, {}).",
      x, z, near.distance.value_or(0), kBoxReach, near.nearest->x, near.nearest->z);
  if (near.toward) out += fmt::format(" Move it to ({}, {}), or nearer the floor.", near.toward->x, near.toward->z);
  return out;
}

}  // namespace

std::string explain_box_reach(const WalkProbe& probe, std::int32_t x, std::int32_t z) {
  // A visitor with one overload per probe result; it carries x and z because a local struct can't
  // use the function's parameters. A new alternative in WalkProbe needs an overload here to
  // compile.
  struct Say {
    std::int32_t x, z;
    std::string operator()(const probe::Outside&) const { return outside_sentence(x, z); }
    std::string operator()(const probe::Floor& f) const {
      return fmt::format("The Knight can stand at ({}, {}), height {}.", x, z, f.height);
    }
    std::string operator()(const probe::NoFloor& c) const {
      return fmt::format("({}, {}), cell {}, {}, has no ground (height {}).", x, z, c.col, c.row, c.height);
    }
    std::string operator()(const probe::WallTop& c) const {
      if (!c.found) {
        return fmt::format("({}, {}), cell {}, {}, is the top of a wall (height {}). The Knight can't get onto it.", x,
                           z, c.col, c.row, c.height);
      }
      return fmt::format(
          "({}, {}), cell {}, {}, is the top of a wall (height {}, {} units above the floor beside it). The Knight "
          "climbs at most {}, so he can't get onto it.",
          x, z, c.col, c.row, c.height, c.climb, kClimbLimit);
    }
  };
  return std::visit(Say{x, z}, probe);
}

std::string explain_box_reach(const RegionsNear& near, std::int32_t x, std::int32_t z) {
  if (std::holds_alternative<probe::Outside>(near)) return outside_sentence(x, z);
  if (const auto* far = std::get_if<NoFloorNear>(&near)) return unreachable_box_sentence(*far, x, z);
  // Whatever alternative remains counts as reachable, so a new failure kind in RegionsNear must be
  // tested above this line.
  return fmt::format("The Knight can reach a box at ({}, {}).", x, z);
}

}  // namespace tw::core::world
