#include "tw-core/world/walk_reach.hpp"

#include <fmt/format.h>

namespace tw::core::world {

std::string explain_box_reach(const WalkProbe& probe, std::int32_t x, std::int32_t z) {
  struct Say {
    std::int32_t x, z;
    std::string operator()(const probe::Outside&) const {
      return fmt::format("({}, {}) is outside the chunk (−2048…2047).", x, z);
    }
    std::string operator()(const probe::Floor& f) const {
      return fmt::format("The Knight can stand at ({}, {}), height {}.", x, z, f.height);
    }
    std::string operator()(const probe::NoFloor& c) const {
      return fmt::format("Cell {}, {} at ({}, {}) is blocked: there is no floor there.", c.col, c.row, x, z);
    }
    std::string operator()(const probe::WallTop& c) const {
      if (!c.found) {
        return fmt::format("Cell {}, {} at ({}, {}) is a step beside a wall with no other floor within 8 cells.", c.col,
                           c.row, x, z);
      }
      return fmt::format("Cell {}, {} at ({}, {}) is a step beside a wall, {} units in height from the nearest other "
                         "floor within 8 cells.",
                         c.col, c.row, x, z, c.climb < 0 ? -c.climb : c.climb);
    }
  };
  return std::visit(Say{x, z}, probe);
}

}  // namespace tw::core::world
