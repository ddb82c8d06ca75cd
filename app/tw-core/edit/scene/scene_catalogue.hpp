#pragma once
// The scene catalogue: the scenes of every readable event pack as the
// project has them, a scene marked added when its slot lies past the
// reference copy's actors (the project's directors come after them).

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tw-core/bytes/bytes.hpp"
#include "tw-core/edit/scene/pack_scenes.hpp"
#include "tw-core/json/fields.hpp"

namespace tw::core::edit::scene {

// The scenes of one pack, those the project added marked.
struct PackScenes {
  std::uint32_t pack = 0;
  std::vector<PackScene> scenes;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<PackScenes>("PackScenes", field("pack", &PackScenes::pack), field("scenes", &PackScenes::scenes));
  }
  friend bool operator==(const PackScenes&, const PackScenes&) = default;
};

// One pack as the catalogue reads it: the project's bytes and the actor
// count of the reference copy.
struct CatalogueInput {
  std::uint32_t pack = 0;
  Bytes bytes;
  std::size_t retail_actors = 0;
};

// The scenes of each pack whose header parses, in the inputs' order; a scene
// is added when its slot lies at or past the reference copy's actors.
std::vector<PackScenes> list_catalogue(const std::vector<CatalogueInput>& inputs);

}  // namespace tw::core::edit::scene
