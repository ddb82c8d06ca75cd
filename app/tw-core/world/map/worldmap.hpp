#pragma once
// Pictures of the game world drawn from the game files: the textures the
// world map keeps (atlas, texture sets, the executable's texture-set table),
// the video memory a chunk is drawn with, a chunk seen from above, the
// overworld picture (324 chunks on their staggered, wrapping grid) and the
// sheet of the 200 interiors, and the binary reply a picture travels in.
//
// Every read goes through a `WorldSource`: the staged copy of a file first,
// else the disc's. A staged chunk file may be shorter than the disc's 256000
// bytes: its texture page is what lies from 0x2E000 to its end, none when it
// ends there or before.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "tw-core/bytes/bytes.hpp"
#include "tw-core/fs/read_file.hpp"
#include "tw-core/json/fields.hpp"
#include "tw-core/raster/raster.hpp"
#include "tw-core/vram/vram.hpp"
#include "tw-core/world/chunk_geometry.hpp"

namespace tw::core::release {
struct BootExe;
}

namespace tw::core::world {

// The files of the world views: disc, staged files and the executable record
// in force (the project's staged executable when it stages one).
struct WorldSource {
  fs::DiscView files;
  const release::BootExe& exe;
};

inline constexpr std::uint32_t kTextureSetSlots = 57;
inline constexpr std::uint32_t kOverworldChunks = 324;
inline constexpr std::uint32_t kFirstInterior = 324;
inline constexpr std::uint32_t kInteriorCount = 200;
inline constexpr std::uint32_t kRetailChunks = 524;
inline constexpr std::uint32_t kOverworldCells = 18;  // the overworld picture is 18 × k square

// The shared textures of the world map.
struct TextureBase {
  std::vector<std::optional<Bytes>> sets = std::vector<std::optional<Bytes>>(kTextureSetSlots);  // "fe/" n
  std::optional<Bytes> atlas;           // "sys/7"
  std::vector<std::uint16_t> set_table;  // 56 chunk ids, or none when the executable has no table
  // Both the atlas and the set of slot 0 were read.
  bool complete() const { return atlas.has_value() && sets[0].has_value(); }
};

// Never fails: a file that can't be read leaves its slot empty.
TextureBase load_texture_base(const WorldSource& source);

// The chunk's texture-set slot: its 1-based place in the set table, 0 when unlisted.
std::uint32_t chunk_texture_set(const TextureBase& base, std::uint32_t chunk);

// The texture page of a chunk file: from 0x2E000 to its end; empty when the
// file ends at or before 0x2E000.
ByteSpan chunk_texture_page(ByteSpan chunk);

// A zeroed image, then the atlas, then the slot's set (a slot past the table or
// empty adds nothing).
vram::Vram texture_set_vram(const TextureBase& base, std::uint32_t slot);

// The chunk's set; for an interior or new area (id above 323) the pages of the
// other members of its group of four below 524, in ascending order, skipping
// those that can't be read; the chunk's own page last.
vram::Vram chunk_vram(const TextureBase& base, const WorldSource& source, std::uint32_t id, ByteSpan bytes);

struct WorldPicture {
  std::vector<std::uint8_t> rgba;  // width × height × 4, rows from the top
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  friend bool operator==(const WorldPicture&, const WorldPicture&) = default;
};

enum class TopDownStyle : std::uint8_t { Textured, Groups };

// Background of each style: transparent black for textured, opaque
// (20, 20, 20) for groups; red in the low byte.
inline constexpr std::uint32_t kTexturedBackground = 0x00000000u;
inline constexpr std::uint32_t kGroupsBackground = 0xFF141414u;

// {s / 4096, −2048, 2048}: the whole chunk in s pixels.
raster::TopDownView whole_chunk_view(std::uint32_t size);

// The square of a chunk a top-down picture shows, in world units: the x of
// its left edge, the z of its top edge, its side.
struct Frame {
  float left = 0;
  float top = 0;
  float span = 0;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<Frame>("Frame", field("left", &Frame::left), field("top", &Frame::top),
                         field("span", &Frame::span));
  }
  friend bool operator==(const Frame&, const Frame&) = default;
};

// {s / span, left, top} for a frame whose span is above 0, else the whole chunk.
raster::TopDownView framed_view(std::uint32_t size, const std::optional<Frame>& frame);

// The geometry seen through `view` into a size × size picture: textured from
// `image` (none draws the untextured colours) or as group outlines.
WorldPicture chunk_topdown_picture(const ChunkGeometry& geometry, const raster::TopDownView& view, std::uint32_t size,
                                   TopDownStyle style, const vram::Vram* image);

// Where an overworld chunk's k × k picture starts in the overworld picture
// (before wrapping): x0 = column × k / 2, y0 = row × k + k / 2, column id mod 36,
// row 2 (id div 36) + id mod 2.
std::array<std::uint64_t, 2> overworld_chunk_origin(std::uint32_t id, std::uint32_t k);

// 18k × 18k: chunks 0 to 323 drawn whole, textured with the atlas, fe/0 and
// their own page; opaque pixels placed in ascending id order, wrapping at
// both edges. Unreadable chunks leave their place transparent.
WorldPicture overview_picture(const WorldSource& source, const TextureBase& base, std::uint32_t k,
                              std::uint32_t threads);
WorldPicture overview_picture(const WorldSource& source, const TextureBase& base, std::uint32_t k);

// c × t by ceil(200 / c) × t: interior 324 + n fitted into the cell at column
// n mod c, row n div c; unreadable ones leave their cell transparent.
WorldPicture interiors_picture(const WorldSource& source, const TextureBase& base, std::uint32_t tile,
                               std::uint32_t columns, std::uint32_t threads);
WorldPicture interiors_picture(const WorldSource& source, const TextureBase& base, std::uint32_t tile,
                               std::uint32_t columns);

// u32 width, u32 height (little-endian), then the RGBA bytes.
Bytes picture_reply_bytes(WorldPicture&& picture);

}  // namespace tw::core::world
