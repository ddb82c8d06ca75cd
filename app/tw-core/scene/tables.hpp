#pragma once
// The tables the scene preview reads from the game executable: the sine and
// arctangent tables, the talk radii and half sizes by size class, the
// Knight's and the Baby's animation lists, and the item and toy names.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tw-core/bytes/bytes.hpp"
#include "tw-core/error/core_error.hpp"

namespace tw::core::layout {
struct Layout;
}

namespace tw::core::scene {

// Retail addresses.
namespace exe_address {
inline constexpr std::uint32_t sine = 0x8017602C;
inline constexpr std::uint32_t arctangent = 0x80175828;
inline constexpr std::uint32_t talk_radius = 0x801B74B0;
inline constexpr std::uint32_t half_size = 0x801B74B8;
inline constexpr std::uint32_t knight_poses = 0x801B7448;
inline constexpr std::uint32_t baby_poses = 0x801B7490;
inline constexpr std::uint32_t item_names = 0x801B5614;
inline constexpr std::uint32_t toy_names = 0x801B69E0;
}  // namespace exe_address

inline constexpr std::size_t kTrigEntries = 1025;
inline constexpr std::size_t kKnightPoseLists = 18;
inline constexpr std::size_t kBabyPoseLists = 8;
inline constexpr std::size_t kItemNames = 215;
inline constexpr std::size_t kToyNames = 72;
inline constexpr std::uint32_t kItemNameStride = 20;
inline constexpr std::uint32_t kToyNameStride = 24;
inline constexpr std::size_t kExeStringMost = 64;

// One animation: its frames, the low byte the pose to blend to, the high byte the blend step.
using Animation = std::vector<std::uint16_t>;

struct SceneTables {
  std::array<std::int16_t, kTrigEntries> sine{};
  std::array<std::int16_t, kTrigEntries> arctangent{};
  std::array<std::uint16_t, 4> talk_radius_sq{};
  std::array<std::uint8_t, 4> half_size{};
  std::vector<Animation> knight_poses;
  std::vector<Animation> baby_poses;
  std::vector<std::string> item_names;
  std::vector<std::string> toy_names;
};

// The executable file (header included) loaded at `load_address`; addresses
// move through `layout` (null: unchanged). EXE_ADDRESS naming the address
// that does not lie inside the file.
Result<SceneTables> load_exe_trig_tables(ByteSpan exe, std::uint32_t load_address, const layout::Layout* layout);

// Bytes up to the first 0, at most 64, never past the file; empty when the
// address lies outside it.
std::string read_exe_string(ByteSpan exe, std::uint32_t load_address, std::uint32_t address);
// `count` strings whose u32 pointers sit `stride` bytes apart from `address`.
std::vector<std::string> read_exe_string_table(ByteSpan exe, std::uint32_t load_address, std::uint32_t address,
                                               std::uint32_t stride, std::size_t count);

}  // namespace tw::core::scene
