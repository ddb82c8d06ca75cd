#pragma once
// A house's yard: the geometry of its own (painted ground, the log fence
// with posts and rails, the cellar hatch) with the walk-cell map of the plot,
// and the one kit prefab of the house standing in its yard with the stock
// props placed on it.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tw-core/error/edit_error.hpp"
#include "tw-core/house/design.hpp"
#include "tw-core/house/mesh.hpp"
#include "tw-core/house/plan.hpp"
#include "tw-core/house/styles.hpp"
#include "tw-core/kit/prefab.hpp"
#include "tw-core/vram/vram.hpp"

namespace tw::core::house {

// The yard mesh (its vertices relative to the plot's south-west corner) and
// the plot's cells, 4·width by 4·depth, row by row.
struct YardPieces {
  HouseMesh mesh;
  std::vector<kit::CellHeight> grid;
};

// The palette word of the fence, posts and hatch planks in `mesh`: 0x7806,
// or the walls colour of a log house with custom walls.
std::uint16_t fence_palette_word(HouseMesh& mesh, const HouseDesign& design);

// For a design with a yard; ground tiles take their texels from `vram` (the
// image showing the village chunk) or, without one, point at the page.
// The errors of a tile cut, or HOUSE_SIZE "The yard has too many vertices.".
EditResult<YardPieces> build_yard_pieces(const HouseDesign& design, const PageSource& village, const ModuleGrid& map,
                                         const vram::Vram* vram);

// What the yard's props and ground need from the disc.
struct YardStock {
  std::map<std::string, kit::Prefab> props;
  std::shared_ptr<const vram::Vram> vram;
};

// The house prefab, with its yard and props when it has one: HOUSE_DESIGN
// with the first error the checks find, the house builder's and the yard's
// errors, PROP_MISSING, PROP_OFF_PLOT, PROP_ON_HOUSE, YARD_BUILD, and the
// kit's errors of putting the pieces together.
EditResult<kit::Prefab> build_house_prefab(const HouseDesign& design, const StylePages& pages, const YardStock& stock);

}  // namespace tw::core::house
