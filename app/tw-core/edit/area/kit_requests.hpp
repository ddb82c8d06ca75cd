#pragma once
// The kit edits' records: prefabs placed on a chunk's grid, moves of the
// chunk's own baked pieces, and whole-chunk terrain writes with their land map.
// Read as every edit request (object or array form, unknown keys ignored).
// Written as the scene file keeps them: a placement without `ground`, a move
// without `copy` or `hold` when false, a tile without `drop` when 0 and a
// land map without `docks` when it has none.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tw-core/edit/area/pieces_types.hpp"
#include "tw-core/json/fields.hpp"

namespace tw::core::edit {

// One prefab placed in a chunk (also kept in the chunk's scene file).
struct ScenePlacement {
  std::string id;
  std::string prefab;
  std::uint8_t col = 0;
  std::uint8_t row = 0;
  std::uint8_t rot = 0;  // quarter turns
  std::int16_t lift = 0;
  std::optional<std::int16_t> ground;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<ScenePlacement>("ScenePlacement", field("id", &ScenePlacement::id),
                                  field("prefab", &ScenePlacement::prefab), field("col", &ScenePlacement::col),
                                  field("row", &ScenePlacement::row), field("rot", &ScenePlacement::rot),
                                  field("lift", &ScenePlacement::lift, defaulted),
                                  field("ground", &ScenePlacement::ground, defaulted | omit_none));
  }
  friend bool operator==(const ScenePlacement&, const ScenePlacement&) = default;
};

// The identity of one baked piece, as the kit's piece list reports it.
struct Fingerprint {
  std::string hash;
  std::uint32_t polygons = 0;
  std::array<std::int16_t, 3> min{};
  std::array<std::int16_t, 3> max{};

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<Fingerprint>("Fingerprint", field("hash", &Fingerprint::hash),
                               field("polygons", &Fingerprint::polygons), field("min", &Fingerprint::min),
                               field("max", &Fingerprint::max));
  }
  friend bool operator==(const Fingerprint&, const Fingerprint&) = default;
};

// One move of a baked piece; `copy` adds a copy placed by the move instead.
struct PieceMove {
  Fingerprint piece;
  std::int16_t dc = 0;
  std::int16_t dr = 0;
  std::uint8_t turns = 0;
  bool remove = false;  // "delete"
  bool copy = false;
  bool hold = false;    // keeps its own height where it lands

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<PieceMove>("PieceMove", field("piece", &PieceMove::piece), field("dc", &PieceMove::dc, defaulted),
                             field("dr", &PieceMove::dr, defaulted), field("turns", &PieceMove::turns, defaulted),
                             field("delete", &PieceMove::remove, defaulted),
                             field("copy", &PieceMove::copy, defaulted | omit_false),
                             field("hold", &PieceMove::hold, defaulted | omit_false));
  }
  friend bool operator==(const PieceMove&, const PieceMove&) = default;
};

// One 128-unit land tile.
struct LandTile {
  std::uint8_t material = 0;  // 0 leaves the tile sea
  std::int8_t level = 0;
  std::uint8_t ramp = 0;      // 1-4: rises toward north, east, south, west
  std::uint8_t drop = 0;      // further lowering in 16-unit steps

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<LandTile>("LandTile", field("material", &LandTile::material), field("level", &LandTile::level),
                            field("ramp", &LandTile::ramp, defaulted),
                            field("drop", &LandTile::drop, defaulted | omit_zero));
  }
  friend bool operator==(const LandTile&, const LandTile&) = default;
};

// A dock on a shore tile; `side` faces the open water (0-3: N, E, S, W).
struct Dock {
  std::uint8_t slot = 0;
  std::uint8_t col = 0;
  std::uint8_t row = 0;
  std::uint8_t side = 0;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<Dock>("Dock", field("slot", &Dock::slot), field("col", &Dock::col), field("row", &Dock::row),
                        field("side", &Dock::side));
  }
  friend bool operator==(const Dock&, const Dock&) = default;
};

// The land painted over a chunk's sea: tiles in rows of 32. No key takes null.
struct LandMap {
  std::vector<LandTile> tiles;
  std::uint8_t zone = 0;
  std::vector<Dock> docks;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<LandMap>("LandMap", field("tiles", &LandMap::tiles), field("zone", &LandMap::zone, defaulted),
                           field("docks", &LandMap::docks, defaulted | omit_empty));
  }
  friend bool operator==(const LandMap&, const LandMap&) = default;
};

// What a writer holds the chunk's stored parts to be now, one for each part it
// writes (none: written whatever is stored). A chunk without a stored sculpt
// holds 1089 points of 0, one without land a map of 1024 sea tiles in zone 0,
// one without placements none. A base placement without `ground` stands for
// a stored one of any ground.
struct TerrainBase {
  std::optional<std::vector<std::int16_t>> sculpt;
  std::optional<LandMap> land;
  std::optional<std::vector<ScenePlacement>> placements;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<TerrainBase>("TerrainBase", field("sculpt", &TerrainBase::sculpt, defaulted | omit_none),
                               field("land", &TerrainBase::land, defaulted | omit_none),
                               field("placements", &TerrainBase::placements, defaulted | omit_none));
  }
  friend bool operator==(const TerrainBase&, const TerrainBase&) = default;
};

// One chunk's terrain write; each none part is left as it is. In the array
// form the first four elements are given, null for none. With a `base`, a
// part it names is written only while the chunk holds that (TERRAIN_CHANGED).
struct TerrainWrite {
  std::uint32_t chunk = 0;
  std::optional<std::vector<std::int16_t>> sculpt;
  std::optional<LandMap> land;
  std::optional<std::vector<ScenePlacement>> placements;
  std::optional<TerrainBase> base;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<TerrainWrite>("TerrainWrite", field("chunk", &TerrainWrite::chunk),
                                field("sculpt", &TerrainWrite::sculpt), field("land", &TerrainWrite::land),
                                field("placements", &TerrainWrite::placements),
                                field("base", &TerrainWrite::base, defaulted | omit_none));
  }
  friend bool operator==(const TerrainWrite&, const TerrainWrite&) = default;
};

// What a kit write (`edits_chunk_kit`) holds the chunk's stored placements,
// piece moves and cuts to be now, one for each it writes; none: written
// whatever is stored (KIT_CHANGED otherwise). Placements as TerrainBase's.
struct ChunkKitBase {
  std::optional<std::vector<ScenePlacement>> placements;
  std::optional<std::vector<PieceMove>> pieces;
  std::optional<std::vector<Cut>> cuts;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<ChunkKitBase>("ChunkKitBase", field("placements", &ChunkKitBase::placements, defaulted | omit_none),
                                field("pieces", &ChunkKitBase::pieces, defaulted | omit_none),
                                field("cuts", &ChunkKitBase::cuts, defaulted | omit_none));
  }
  friend bool operator==(const ChunkKitBase&, const ChunkKitBase&) = default;
};

}  // namespace tw::core::edit
