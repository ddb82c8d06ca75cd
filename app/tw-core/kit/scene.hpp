#pragma once
// A chunk's kit scene: the complete recipe of the kit's edits of one chunk
// (placed prefabs, walk heights and zones, terrain maps, cut boxes, piece
// moves, the event-pack objects the moves carry or hold, and the interiors of
// placed houses). The chunk is rebuilt from its base bytes and this recipe.
//
// Keys are camelCase; maps are written in key order with their integer keys
// as decimal strings; empty lists, none maps and false flags are left out.

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tw-core/edit/area/area_requests.hpp"
#include "tw-core/edit/area/ground_map.hpp"
#include "tw-core/edit/area/kit_requests.hpp"
#include "tw-core/edit/area/pieces_types.hpp"
#include "tw-core/edit/area/sculpt.hpp"
#include "tw-core/json/error.hpp"
#include "tw-core/json/fields.hpp"

namespace tw::core::kit {

using edit::Cut;
using edit::Fingerprint;
using edit::GroundMap;
using edit::LandMap;
using edit::PieceMove;
using edit::ScenePlacement;
using edit::SculptMap;

// A position and facing in the chunk: the area edit's standing place.
using edit::Place;

// An event-pack object that a moved piece carries along.
struct Carried {
  std::uint32_t pack = 0;
  std::uint32_t at = 0;  // offset of its record in the pack's D section
  Place from;
  Place to;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<Carried>("Carried", field("pack", &Carried::pack), field("at", &Carried::at),
                           field("from", &Carried::from), field("to", &Carried::to));
  }
  friend bool operator==(const Carried&, const Carried&) = default;
};

// A scenery actor of an event pack that the piece moves hold by slot.
struct Taken {
  std::uint32_t pack = 0;
  std::uint32_t slot = 0;
  bool let_go = false;  // put back by hand

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<Taken>("Taken", field("pack", &Taken::pack), field("slot", &Taken::slot),
                         field("letGo", &Taken::let_go, defaulted | omit_false));
  }
  friend bool operator==(const Taken&, const Taken&) = default;
};

// The interior built for one placed house.
struct InsideRec {
  std::map<std::int8_t, std::uint32_t> areas;  // storey (cellar −1) → new area
  std::uint64_t key = 0;                       // fingerprint of the inside and its placement

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<InsideRec>("InsideRec", field("areas", &InsideRec::areas, defaulted),
                             field("key", &InsideRec::key));
  }
  friend bool operator==(const InsideRec&, const InsideRec&) = default;
};

struct Scene {
  std::vector<ScenePlacement> placements;
  // Walk-cell index (row × 128 + column) → value; kept as read, whatever the
  // range: the runner clamps and skips keys outside the grid.
  std::map<std::uint32_t, std::int32_t> heights;
  std::map<std::uint32_t, std::int32_t> zones;
  std::optional<GroundMap> ground;
  std::vector<Cut> cuts;
  std::vector<PieceMove> pieces;
  std::vector<Carried> carried;
  std::vector<Taken> taken;
  std::optional<SculptMap> sculpt;
  std::optional<LandMap> land;
  std::map<std::string, InsideRec> insides;  // by placement id
  // Fingerprint (16 hex digits, `staged_chunk_digest`) of the chunk bytes the
  // last run of this scene staged, so a later run can tell that the
  // project's chunk was changed by something else since.
  std::optional<std::string> staged;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<Scene>(
        "Scene", field("placements", &Scene::placements), field("heights", &Scene::heights),
        field("zones", &Scene::zones), field("ground", &Scene::ground, defaulted | omit_none),
        field("cuts", &Scene::cuts, defaulted | omit_empty), field("pieces", &Scene::pieces, defaulted | omit_empty),
        field("carried", &Scene::carried, defaulted | omit_empty),
        field("taken", &Scene::taken, defaulted | omit_empty), field("sculpt", &Scene::sculpt, defaulted | omit_none),
        field("land", &Scene::land, defaulted | omit_none), field("insides", &Scene::insides, defaulted | omit_empty),
        field("staged", &Scene::staged, defaulted | omit_none));
  }
  friend bool operator==(const Scene&, const Scene&) = default;

  // Nothing to rebuild: walk heights and zones alone, and the staged
  // fingerprint, don't keep a scene.
  bool empty() const {
    return placements.empty() && cuts.empty() && pieces.empty() && carried.empty() && taken.empty() &&
           insides.empty() && !ground && !sculpt && !land;
  }
};

// The whole text as one scene; only white space may follow it. Any fault
// fails the whole document.
std::expected<Scene, json::Error> parse_scene_json(std::string_view text);
// Compact JSON, keys in field order, no final line break.
std::string write_scene_json(const Scene& scene);

}  // namespace tw::core::kit
