#pragma once
// The editable chunk (`ChunkModel`) and its codec: `parse_chunk` reads a
// 256000-byte chunk file, `encode_chunk` writes it back over the bytes it was
// read from under the chunk's budgets. Errors are `EditError`s with a
// CHUNK_* code and one sentence.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "tw-core/bytes/bytes.hpp"
#include "tw-core/error/edit_error.hpp"
#include "tw-core/json/fields.hpp"
#include "tw-core/world/chunk_geometry.hpp"

namespace tw::core::edit {

using world::ChunkPolygon;
using world::Rgb;
using world::Vertex;

inline constexpr std::uint32_t kWriterMaxGroups = 256;
inline constexpr std::uint32_t kMaxVertices = 65536;
inline constexpr std::uint32_t kMaxClutEntries = 33782;

// A draw group of the model: its polygons (any order; the writer groups them
// by kind, stable within a kind) and the culling-sphere centre of its record.
struct DrawGroup {
  std::vector<ChunkPolygon> polygons;
  std::array<std::int16_t, 3> centre{};
  friend bool operator==(const DrawGroup&, const DrawGroup&) = default;
};

struct PageRect {
  std::uint16_t x = 0;
  std::uint16_t y = 0;
  std::uint16_t w = 0;  // 16-bit VRAM units for the image
  std::uint16_t h = 0;
  friend bool operator==(const PageRect&, const PageRect&) = default;
};

struct PageClut {
  PageRect rect;
  std::vector<std::uint16_t> entries;
  friend bool operator==(const PageClut&, const PageClut&) = default;
};

// The chunk's TIM in owned form.
struct TexturePage {
  std::uint32_t flags = 0;            // bit 3 is recomputed on writing
  std::optional<PageClut> clut;       // absent without a CLUT block
  PageRect image_rect;
  Bytes image;                        // w * h * 2 bytes in a well-formed page
  friend bool operator==(const TexturePage&, const TexturePage&) = default;
};

struct ChunkModel {
  std::vector<DrawGroup> groups;
  std::vector<Vertex> vertices;
  std::vector<std::uint16_t> heights;  // layer A, 16384 cells
  std::vector<std::uint8_t> zones;     // layer B, 16384 cells
  TexturePage page;
  Bytes raw;                           // the 256000 bytes the writer starts from
  friend bool operator==(const ChunkModel&, const ChunkModel&) = default;
};

// Measured sizes of a model's sections (row tables excluded).
struct ChunkSizes {
  std::uint32_t mesh = 0;
  std::uint32_t vertices = 0;
  std::uint32_t polygons = 0;
  std::uint32_t layerA = 0;
  std::uint32_t layerB = 0;
  std::uint32_t texture = 0;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<ChunkSizes>("ChunkSizes", field("mesh", &ChunkSizes::mesh),
                              field("vertices", &ChunkSizes::vertices), field("polygons", &ChunkSizes::polygons),
                              field("layerA", &ChunkSizes::layerA), field("layerB", &ChunkSizes::layerB),
                              field("texture", &ChunkSizes::texture));
  }
  friend bool operator==(const ChunkSizes&, const ChunkSizes&) = default;
};

// The four sections of a model, not yet placed in a file.
struct ChunkSections {
  Bytes geometry;
  std::array<std::uint32_t, 128> height_table{};  // word offsets, row order
  Bytes height_data;
  std::array<std::uint32_t, 128> zone_table{};    // byte offsets, file order (slot 127 - r is row r)
  Bytes zone_data;
  Bytes page;
};

EditResult<ChunkModel> parse_chunk(ByteSpan bytes);
EditResult<ChunkSections> encode_chunk_sections(const ChunkModel& model);
EditResult<Bytes> encode_chunk(const ChunkModel& model);
EditResult<ChunkSizes> measure_chunk(const ChunkModel& model);
// Makes `bytes` the model's raw; CHUNK_SIZE ("the base is") unless 256000 long.
EditResult<void> replace_chunk_bytes(ChunkModel& model, ByteSpan bytes);
ChunkModel clone_chunk_model(const ChunkModel& model);

// Row writers of the two cell layers (row sharing with the row written just
// before). Heights: rows 0..127, table entries in 16-bit words from 0x2AA00.
// Zones: rows 127..0, table slot 127 - r holds row r's byte offset from 0x2DA00.
void encode_height_rows(const std::vector<std::uint16_t>& heights, std::array<std::uint32_t, 128>& table,
                        Bytes& data);
void encode_zone_rows(const std::vector<std::uint8_t>& zones, std::array<std::uint32_t, 128>& table, Bytes& data);

}  // namespace tw::core::edit
