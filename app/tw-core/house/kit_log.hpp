#pragma once
// The construction kit's log-village pieces: thirteen house parts placed one
// by one from the kit's stock, and the quick log house of 1 to 8 modules
// built in one step from a `HouseSpec`. Both are cut from the village page
// (chunk 78) with fixed rectangles and palette words, each piece in the
// frame of one plan module: x 0 to 128 along its front, z 0 (the front face)
// to 128, heights upward.

#include <cstdint>
#include <span>
#include <string>
#include <utility>

#include "tw-core/error/edit_error.hpp"
#include "tw-core/house/mesh.hpp"
#include "tw-core/kit/kit_args.hpp"
#include "tw-core/kit/prefab.hpp"

namespace tw::core::house {

inline constexpr std::uint8_t kHousePartCount = 13;

enum class LogWallKind : std::uint8_t { Plain = 0, Window = 1, Door = 2 };

// A log wall in the plane z = 0, 160 high with its top course; `corners`
// 0 to 3 picks the end logs of its bands.
EditResult<void> kit_log_wall(HouseMesh& mesh, LogWallKind kind, std::uint8_t corners, kit::Roof colour,
                              std::uint8_t brightness);
// A roof slope from the eave at z 0 (height 160) to the ridge at z 128 (224).
EditResult<void> kit_roof_slope(HouseMesh& mesh, kit::Roof colour, std::uint8_t brightness);
// A gable end in the plane x = 0, its apex at z 128 when rising north, else
// at z 0.
EditResult<void> kit_gable_triangle(HouseMesh& mesh, kit::Roof colour, bool rising_north, std::uint8_t brightness);
// A 64 by 64 chimney from 160 to 256.
EditResult<void> kit_chimney(HouseMesh& mesh, kit::Roof colour);

// The mesh as a "House parts" prefab of w × h cells, the listed (column,
// row) cells blocked.
kit::Prefab mesh_to_kit_piece(HouseMesh&& mesh, std::string name, std::uint8_t w, std::uint8_t h,
                              std::span<const std::pair<std::uint8_t, std::uint8_t>> solid);

// Appends the source's polygons to the target, turned `turn` quarters about
// the module; tiles equal to one of the target's share its number.
void merge_turned(HouseMesh& target, const HouseMesh& source, std::uint8_t turn);

// House part 0 to 12 in colour `colour`, named by the part and the colour
// ("Log wall · window (blue)"); HOUSE_PART for a number past 12, the page's
// texture errors as they come.
EditResult<kit::Prefab> build_house_part(std::uint8_t part, kit::Roof colour, const PageSource& page);

// The quick log house, "Log house {n}×2 ({colour})" in "Buildings":
// HOUSE_SIZE for a length of 0 or above 8, then HOUSE_MODULE for a door or
// chimney past the end; texture and assembly errors pass through.
EditResult<kit::Prefab> build_kit_log_house(const kit::HouseSpec& spec, const PageSource& page);

}  // namespace tw::core::house
