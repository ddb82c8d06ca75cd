#pragma once
// The house mesh builder: a design becomes the construction-kit prefab of
// the house itself (walls, roof, gable ends, chimneys, porches, balconies),
// every polygon cut from the retail pages of the design's style, with the
// walk-cell footprint of its modules. A pure function of the design and the
// pages: the same inputs give the same prefab, polygon for polygon.

#include <array>
#include <cstdint>

#include "tw-core/error/edit_error.hpp"
#include "tw-core/house/design.hpp"
#include "tw-core/house/mesh.hpp"
#include "tw-core/house/reports.hpp"
#include "tw-core/house/styles.hpp"
#include "tw-core/kit/prefab.hpp"

namespace tw::core::house {

// The most vertices a house (or a yard) may hold.
inline constexpr std::size_t kMaxHouseVertices = 65535;

// The palette words of the design's roof, trim and walls colours in `mesh`
// (custom colours added to it, roof first) and the chimney word; HOUSE_PALETTE
// for a retail colour the style doesn't offer.
EditResult<HousePaints> resolve_house_paints(HouseMesh& mesh, const HouseDesign& design, const StyleDef& style,
                                             const StylePages& pages);

// STYLE, ROOF_JOIN, HOUSE_PALETTE, HOUSE_TEXTURE or HOUSE_SIZE.
EditResult<kit::Prefab> build_house_mesh(const HouseDesign& design, const StylePages& pages);

// The cost of a built prefab (the yard's included). With a yard the house
// is built again alone to tell its polygons from the yard's; when that
// build fails its error is returned, as there is no cost to tell.
EditResult<HouseBudget> compute_house_budget(const HouseDesign& design, const kit::Prefab& built,
                                             const StylePages& pages);

}  // namespace tw::core::house
