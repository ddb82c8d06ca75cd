#pragma once
// The interiors' commands of the House workbench: the catalogue of finishes
// and room templates, furnishing one room from a template, the furniture
// shelf, and the build driver every inside build goes through (preview,
// check, placing). The driver reads the three interior pages from the
// reading disc once per image path for the process's life ("pages lock")
// and the furniture props through the designer's props cache.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "editor/commands/house.hpp"
#include "editor/dispatch/command_table.hpp"
#include "editor/dispatch/glue.hpp"
#include "tw-core/error/core_error.hpp"
#include "tw-core/house/design.hpp"
#include "tw-core/house/inside/build_inside.hpp"
#include "tw-core/house/inside/room_templates.hpp"
#include "tw-core/house/inside/storeys.hpp"
#include "tw-core/house/reports.hpp"
#include "tw-core/json/fields.hpp"

namespace tw::editor::commands {

// {"finishes": [...], "templates": [...]}.
dispatch::JsonText house_inside_catalogue(dispatch::CallContext& ctx);

// One piece of the furniture shelf: the designer's prop record.
using PropInfo = core::house::PropEntry;

// The texture pages of the interior chunks 324, 327 and 330 of the reading
// disc, read once per image path; the first read or parse failure is the
// answer and nothing is kept.
core::CommandResult<core::house::InsidePages> load_interior_pages(state::AppState& app);

// A design's inside built into `areas`: pages, the props of every piece
// with a footprint (each id loaded once), the wing map and each area's
// video memory gathered here; the storey builder's error unchanged.
core::CommandResult<core::house::BuiltInside> build_design_inside(state::AppState& app, world::WorldCache& cache,
                                                                  const core::house::HouseDesign& design,
                                                                  const core::house::StoreyAreas& areas);

// The Interiors stock pieces that have a footprint, in catalogue order.
core::CommandResult<std::vector<PropInfo>> house_interiors(state::AppState& app, world::WorldCache& cache);

// The TW3D mesh of one storey of the design's inside built at the preview
// areas; INSIDE_STOREY when the house has no such storey.
core::CommandResult<core::Bytes> house_inside_preview_mesh(dispatch::CallContext& ctx, state::AppState& app,
                                                           world::WorldCache& cache,
                                                           const core::house::HouseDesign& design,
                                                           std::int8_t storey);

// The PNG swatch of finish `id` drawn from its area file on the reading
// disc: ROOM_FINISH for an unknown id, the read's error, PREFAB_PREVIEW when
// it can't be drawn.
core::CommandResult<core::Bytes> house_finish_preview(state::AppState& app, const std::string& id);

void register_house_inside_commands(dispatch::CommandTable& table);

}  // namespace tw::editor::commands
