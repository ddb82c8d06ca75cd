#pragma once
// The native renderer's store of what it draws from the game: chunks, sky
// cells and models as render meshes, and the atlases they sample, each built
// the first time it is asked for and kept under a key the same game data
// always gives again. What failed is remembered as absent. An entry nobody
// asked for in 600 ticks is dropped; asked for again it is built again, and
// building is deterministic, so it comes back equal.

#include <compare>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

#include "assets/chunk_asset.hpp"
#include "assets/disc_scan.hpp"
#include "assets/model_record.hpp"
#include "assets/sky_cell.hpp"

namespace tw::remaster::assets {

struct VramRect {
  std::uint16_t x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(const VramRect&, const VramRect&) = default;
};

struct Atlas {
  std::vector<std::uint8_t> pixels;  // RGBA, rows from the top
  std::vector<core::model::AtlasTile> tiles;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint64_t> live_tiles;  // tiles reading a dynamic area
  std::uint32_t stamp = 0;                // the generation live_tiles was worked out for
};

struct ChunkEntry {
  RenderMesh mesh;
  std::vector<GroupSummary> groups;
  std::vector<std::uint8_t> geometry;
  std::map<std::uint32_t, ChunkGroupSpan> group_index;
  std::uint64_t file_key = 0;
  std::uint16_t chunk = 0;
  std::uint64_t atlas_key = 0;
};

struct SkyCellEntry {
  RenderMesh mesh;
  std::uint64_t atlas_key = 0;
};

struct ChunkRef {
  std::uint16_t chunk = 0;
  std::uint64_t file_key = 0;
  friend auto operator<=>(const ChunkRef&, const ChunkRef&) = default;
};
struct ModelRef {
  std::uint64_t key = 0;
  friend auto operator<=>(const ModelRef&, const ModelRef&) = default;
};
struct SkyCellRef {
  std::uint64_t key = 0;
  friend auto operator<=>(const SkyCellRef&, const SkyCellRef&) = default;
};
// What a draw names: ordered by tag (chunk, model, sky cell), then fields.
using AssetRef = std::variant<ChunkRef, ModelRef, SkyCellRef>;

struct ModelAtlasKey {
  std::uint64_t model = 0;
  std::uint16_t area = 0;
  friend bool operator==(const ModelAtlasKey&, const ModelAtlasKey&) = default;
};
struct ModelAtlasKeyHash {
  std::size_t operator()(const ModelAtlasKey& k) const { return std::hash<std::uint64_t>{}(k.model * 65599u + k.area); }
};

// Entries not asked for in this many ticks are dropped.
inline constexpr std::uint64_t kAssetUnusedTicks = 600;

// The tick each entry was last asked for in.
struct AssetUses {
  std::unordered_map<std::uint16_t, std::uint64_t> chunks;
  std::unordered_map<std::uint64_t, std::uint64_t> models;
  std::unordered_map<std::uint64_t, std::uint64_t> sky_cells;
  std::unordered_map<std::uint64_t, std::uint64_t> atlases;
  std::unordered_map<ModelAtlasKey, std::uint64_t, ModelAtlasKeyHash> model_atlases;
};

struct AssetSet {
  WorldContext world;
  std::vector<VramRect> dynamic_areas;
  std::uint32_t generation = 1;
  std::shared_ptr<const GameFileSource> source;
  DiscModelScan scan;
  std::unordered_map<std::uint16_t, std::optional<ChunkEntry>> chunks;
  std::unordered_map<std::uint64_t, std::optional<ModelRecord>> models;
  std::unordered_map<std::uint64_t, std::optional<SkyCellEntry>> sky_cells;
  std::unordered_map<std::uint64_t, Atlas> atlases;
  std::unordered_map<ModelAtlasKey, std::uint64_t, ModelAtlasKeyHash> model_atlases;
  std::uint64_t tick = 0;  // the tick being resolved: what is asked for now is stamped with it
  AssetUses uses;
  std::unordered_set<std::uint16_t> reported_chunks;  // chunks whose failure to build was reported
};

AssetSet new_asset_set(std::shared_ptr<const GameFileSource> source, DiscModelScan scan);

// The atlas's key, filing it unless an equal atlas is filed. Equal means the
// same size, pixels and tiles: an atlas of the same pixels but other tiles is
// filed apart (under its pixel key carried on over its tile list), so that
// refreshing one atlas's tiles never follows another mesh's tiles.
std::uint64_t add_atlas(AssetSet& set, Atlas atlas);

// The chunk's reference and atlas key, building it the first time.
std::optional<std::pair<ChunkRef, std::uint64_t>> chunk_entry_or_load(AssetSet& set, std::uint16_t chunk);

struct RamTmd {
  std::uint32_t address = 0;
  std::span<const std::uint8_t> bytes;
};
// The model's record, built the first time from the disc's copy when the
// scan holds the key, else from the bytes offered from RAM.
const ModelRecord* model_entry_or_build(AssetSet& set, std::uint64_t key, std::optional<RamTmd> ram = std::nullopt);

// The atlas a present model is drawn with in an area, baked the first time
// against the VRAM words (1024 x 512).
std::uint64_t atlas_for_model(AssetSet& set, std::uint64_t key, std::uint16_t area,
                              std::span<const std::uint16_t> vram);
// The same, the first bake sampling the capture's texture source.
std::uint64_t atlas_for_model(AssetSet& set, std::uint64_t key, std::uint16_t area, CaptureTextureSource& source);

// The sky cell's key and entry (none when it cannot be built), built the first time.
std::pair<std::uint64_t, const SkyCellEntry*> sky_cell_entry_or_build(AssetSet& set, std::span<const std::uint8_t> group,
                                                                      std::span<const std::uint8_t> pool,
                                                                      const VramImage& vram);
// The same, sampling the capture's texture source only when it builds.
std::pair<std::uint64_t, const SkyCellEntry*> sky_cell_entry_or_build(AssetSet& set, std::span<const std::uint8_t> group,
                                                                      std::span<const std::uint8_t> pool,
                                                                      CaptureTextureSource& source);

struct RamModel {
  std::uint64_t key = 0;
  std::uint64_t atlas_key = 0;
  ModelOrigin origin;
};
// The model the game holds at `address`, with its atlas for the area.
std::optional<RamModel> ram_model_with_atlas(AssetSet& set, const GuestReader& read, std::uint32_t address,
                                             std::uint16_t area, std::span<const std::uint16_t> vram);

// Drops every entry last asked for `kAssetUnusedTicks` or more ticks before
// `set.tick`, and the area bakes of dropped models. Failures are dropped
// too, but a chunk's failure stays reported.
void drop_unused_entries(AssetSet& set);

}  // namespace tw::remaster::assets
