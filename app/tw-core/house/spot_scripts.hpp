#pragma once
// Examine spots: the event script a spot preset runs (a bed that offers rest,
// a sign, a chest that gives an item once, a shop), checked and parsed, and
// where the Knight stands to use a spot: the floor point nearest it, and the
// point in front of a bed where he wakes.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "tw-core/error/edit_error.hpp"
#include "tw-core/script/tree.hpp"
#include "tw-core/world/walk_map.hpp"

namespace tw::core::house {

struct BedPreset {
  world::WalkPoint wake;               // where the Knight stands after resting
  std::optional<std::uint16_t> chunk;  // the area he wakes in; none: the spot's own
};
struct SignPreset {
  std::string line;  // text markup
};
struct ChestPreset {
  std::uint16_t item = 0;
  std::uint16_t flag = 0;  // set once the chest is opened
};
struct ShopPreset {
  std::uint8_t shop = 0;
  std::string line;
};
using SpotPreset = std::variant<BedPreset, SignPreset, ChestPreset, ShopPreset>;

// "Bed", "Sign", "Chest" or "Shop".
std::string_view spot_preset_label(const SpotPreset& preset);

// The text as a script string: quotes and backslashes escaped, nothing else.
std::string quote_script_text(std::string_view text);

// The preset's script, built for the area `chunk`; every line ends in a newline.
std::string furniture_action_script(const SpotPreset& preset, std::uint16_t chunk);

// The preset's program: SPOT_EMPTY_LINE, the markup's errors, SPOT_CHEST_FLAG
// (0x0F8, or a flag at or past the active profile's flag count), SPOT_PRESET
// with the parser's first error.
EditResult<script::Statements> build_spot_script(const SpotPreset& preset, std::uint16_t chunk);

// A floor point on the 16-unit lattice closer than 112 units to a point.
inline constexpr std::int32_t kSpotReach = 112;

struct FloorSpot {
  world::WalkPoint at;
  std::uint16_t height = 0xFFFF;  // the walk height of its 32-unit cell
  friend bool operator==(const FloorSpot&, const FloorSpot&) = default;
};

// The floor point nearest (x, z) where the Knight can stand, or none.
std::optional<FloorSpot> find_free_spot_near(const world::WalkMap& map, std::int32_t x, std::int32_t z);
// The floor point near (x, z) nearest the point 64 units ahead along
// `facing` (4096ths of a turn; 0 looks along +z, 1024 along +x), or none.
std::optional<world::WalkPoint> spot_in_front_of(const world::WalkMap& map, std::int32_t x, std::int32_t z,
                                                 std::uint16_t facing);

}  // namespace tw::core::house
