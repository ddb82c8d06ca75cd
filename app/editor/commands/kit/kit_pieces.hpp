#pragma once
// The construction kit's read side of a chunk: its kit scene's placements
// (kit_scene), the baked pieces of an overworld chunk with the stored moves
// matched to them (kit_pieces), the stored cuts and moves, and the baked
// prop under a point (kit_object_at). Nothing here writes.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "editor/dispatch/command_table.hpp"
#include "editor/state/app_state.hpp"
#include "tw-core/edit/area/edit_replies.hpp"
#include "tw-core/edit/area/kit_requests.hpp"
#include "tw-core/edit/area/pieces_types.hpp"
#include "tw-core/error/core_error.hpp"
#include "tw-core/json/fields.hpp"
#include "tw-core/kit/scene_store.hpp"

namespace tw::editor::commands {

// An event-pack object standing on a piece.
struct PieceObject {
  std::uint32_t pack = 0;
  std::string what;  // "actor", "door-actor", "examine", "smoke", ...
  std::optional<std::uint32_t> slot;
  std::uint32_t at = 0;  // its record's offset in the pack's D section
  std::int16_t x = 0;
  std::int16_t h = 0;
  std::int16_t z = 0;
  std::optional<std::string> stays;  // why it doesn't simply go with the piece

  static constexpr auto json_record() {
    using namespace tw::core::json;
    using R = PieceObject;
    return record<R>("PieceObject", field("pack", &R::pack), field("what", &R::what), field("slot", &R::slot),
                     field("at", &R::at), field("x", &R::x), field("h", &R::h), field("z", &R::z),
                     field("stays", &R::stays, defaulted | omit_none));
  }
  friend bool operator==(const PieceObject&, const PieceObject&) = default;
};

struct KitPiece {
  std::uint32_t index = 0;
  core::edit::Fingerprint print;
  std::uint32_t polygons = 0;
  std::uint32_t decals = 0;
  core::edit::Position min{};
  core::edit::Position max{};
  bool fixed = false;
  std::optional<std::uint16_t> cut;
  std::vector<std::uint32_t> cells;  // walk cells under its polygons, ascending
  std::vector<core::edit::Position> pool;
  std::vector<std::vector<std::uint16_t>> polys;  // pool indices along each outline
  std::vector<PieceObject> carries;
  std::vector<PieceObject> leaves;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    using R = KitPiece;
    return record<R>("KitPiece", field("index", &R::index), field("print", &R::print),
                     field("polygons", &R::polygons), field("decals", &R::decals), field("min", &R::min),
                     field("max", &R::max), field("fixed", &R::fixed), field("cut", &R::cut),
                     field("cells", &R::cells), field("pool", &R::pool), field("polys", &R::polys),
                     field("carries", &R::carries), field("leaves", &R::leaves));
  }
  friend bool operator==(const KitPiece&, const KitPiece&) = default;
};

// A stored piece move with the piece it matched now and the height change
// the rebuild gives it.
struct PieceMoveState {
  core::edit::PieceMove move;  // written with its own keys
  std::optional<std::uint32_t> index;
  std::int16_t lift = 0;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    using R = PieceMoveState;
    return record<R>("PieceMoveState", field("move", &R::move, flatten), field("index", &R::index),
                     field("lift", &R::lift));
  }
  friend bool operator==(const PieceMoveState&, const PieceMoveState&) = default;
};

struct PieceListing {
  bool available = false;
  std::optional<std::string> blocked;
  std::vector<KitPiece> pieces;
  std::vector<PieceMoveState> moves;
  std::uint32_t mesh = 0;
  std::uint32_t mesh_budget = 174080;
  std::uint32_t ground = 0;
  std::vector<std::uint32_t> packs;
  std::vector<core::edit::Cut> cuts;
  std::optional<std::uint32_t> variant_of;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    using R = PieceListing;
    return record<R>("PieceListing", field("available", &R::available), field("blocked", &R::blocked),
                     field("pieces", &R::pieces), field("moves", &R::moves), field("mesh", &R::mesh),
                     field("meshBudget", &R::mesh_budget), field("ground", &R::ground), field("packs", &R::packs),
                     field("cuts", &R::cuts), field("variantOf", &R::variant_of));
  }
  friend bool operator==(const PieceListing&, const PieceListing&) = default;
};

// The baked prop under a point: the walk cells of its footprint, its centre
// cell, its polygon count and its height.
struct ObjectAt {
  core::edit::CellRect rect;
  std::array<std::uint8_t, 2> centre{};
  std::uint32_t polygons = 0;
  std::int16_t height = 0;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<ObjectAt>("ObjectAt", field("rect", &ObjectAt::rect), field("centre", &ObjectAt::centre),
                            field("polygons", &ObjectAt::polygons), field("height", &ObjectAt::height));
  }
  friend bool operator==(const ObjectAt&, const ObjectAt&) = default;
};

// The chunk's placements with their prefabs; empty without a project or scene.
core::CommandResult<std::vector<core::kit::ScenePlacementView>> kit_scene(state::AppState& app, std::uint32_t chunk);
// The stored cuts and moves; empty without a project or scene.
core::CommandResult<std::vector<core::edit::Cut>> kit_piece_cuts(state::AppState& app, std::uint32_t chunk);
core::CommandResult<std::vector<core::edit::PieceMove>> kit_piece_moves(state::AppState& app, std::uint32_t chunk);
// The pieces of the chunk as it was before the kit first changed it, split
// with `cuts` (none: the stored ones). New areas and interiors answer
// `available` false with the sentence that says why.
core::CommandResult<PieceListing> kit_pieces(state::AppState& app, std::uint32_t chunk,
                                             const std::optional<std::vector<core::edit::Cut>>& cuts);
// The smallest baked prop whose footprint holds (x, z); none off every prop.
core::CommandResult<std::optional<ObjectAt>> kit_object_at(state::AppState& app, std::uint32_t chunk, std::int32_t x,
                                                          std::int32_t z);

void register_kit_piece_commands(dispatch::CommandTable& table);

}  // namespace tw::editor::commands
