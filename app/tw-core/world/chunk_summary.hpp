#pragma once
// What the world views show of a chunk file: its summary, the chunk id
// check of the commands, and the texture-set table of the game executable.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <vector>

#include "tw-core/bytes/bytes.hpp"
#include "tw-core/error/core_error.hpp"
#include "tw-core/json/fields.hpp"

namespace tw::core::release {
struct BootExe;
}

namespace tw::core::world {

// Column then row on the staggered overworld grid.
using ChunkGrid = std::array<std::uint32_t, 2>;

// The header of the chunk's texture page as parsed.
struct ChunkTexture {
  std::uint32_t flags = 0;
  std::uint8_t bpp = 0;
  std::array<std::uint16_t, 4> image{};  // x, y, w, h (w in 16-bit units)
  std::array<std::uint16_t, 4> clut{};   // zero without a colour table
  std::uint32_t width = 0;               // pixels
  std::uint32_t height = 0;
  std::uint32_t len = 0;  // the TIM's whole length
  static constexpr auto json_record() {
    using namespace tw::core::json;
    using T = ChunkTexture;
    return record<T>("TimHeader", field("flags", &T::flags), field("bpp", &T::bpp), field("image", &T::image),
                     field("clut", &T::clut), field("width", &T::width), field("height", &T::height),
                     field("len", &T::len));
  }
  friend bool operator==(const ChunkTexture&, const ChunkTexture&) = default;
};

// The reply of world_chunk.
struct ChunkInfo {
  std::uint32_t id = 0;
  bool interior = false;
  std::optional<ChunkGrid> grid;
  std::uint32_t groups = 0;
  std::uint32_t vertices = 0;
  std::array<std::uint32_t, 8> lists{};
  std::uint32_t polygons = 0;
  std::uint32_t meshBytes = 0;  // saturates at 0xFFFFFFFF for absurd counts
  std::vector<std::int16_t> heights;  // distinct, ascending
  std::vector<std::uint8_t> zones;    // distinct, ascending
  std::uint32_t textureBytes = 0;
  std::optional<ChunkTexture> texture;
  std::uint32_t blockedCells = 0;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    using C = ChunkInfo;
    return record<C>("ChunkInfo", field("id", &C::id), field("interior", &C::interior), field("grid", &C::grid),
                     field("groups", &C::groups), field("vertices", &C::vertices), field("lists", &C::lists),
                     field("polygons", &C::polygons), field("meshBytes", &C::meshBytes),
                     field("heights", &C::heights), field("zones", &C::zones),
                     field("textureBytes", &C::textureBytes), field("blockedCells", &C::blockedCells),
                     field("texture", &C::texture));
  }
  friend bool operator==(const ChunkInfo&, const ChunkInfo&) = default;
};

// Chunks 0 to 323 make the overworld.
constexpr bool is_overworld_chunk(std::uint32_t id) { return id < 324; }

// Overworld position of ids 0..323.
std::optional<ChunkGrid> overworld_grid(std::uint32_t id);

// CHUNK_RANGE "chunk/{} is out of range (0–523, new areas 1328–2499)".
std::expected<void, CommandError> check_chunk_id(std::uint32_t id);

// None when the file is shorter than 256000 bytes, has more than 256 groups,
// a count word outside the file, or lists that add up to more than 65536
// polygons (the geometry decoder refuses such a chunk too).
std::optional<ChunkInfo> summarize_chunk(std::uint32_t id, ByteSpan bytes);

inline constexpr std::uint32_t kTextureSetTable = 0x801B7108;
inline constexpr std::uint32_t kTextureSetCount = 56;

// 56 chunk ids; EXE_ADDRESS when the table's address is not in the file.
Result<std::vector<std::uint16_t>> read_texture_set_table(const release::BootExe& exe);
// 1-based position of the first entry equal to `value`, 0 when none is.
std::uint32_t find_u16_position(const std::vector<std::uint16_t>& list, std::uint16_t value);

}  // namespace tw::core::world
