#pragma once
// World chunk assets: what the remaster keeps of a chunk file to draw it and
// to recognise the groups the game draws from RAM, and the pieces of its
// building that need no disc: neighbours, the field texture number, the
// group index, keys and the check of a group seen in RAM.

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "assets/render_mesh.hpp"
#include "tw-core/model/mesh/atlas.hpp"
#include "tw-core/release/release.hpp"
#include "tw-core/world/chunk_geometry.hpp"

namespace tw::remaster::assets {

// The FNV-1a state after the kind word "atlas".
inline constexpr std::uint64_t kAtlasKeySeed = 0x890C8C80C57B984Cull;

struct ChunkGroupSpan {
  std::uint64_t start = 0;  // the group's offset in the chunk file
  std::uint64_t end = 0;    // just past its eight lists
  std::uint32_t group = 0;  // its index in the chunk's group table
  friend bool operator==(const ChunkGroupSpan&, const ChunkGroupSpan&) = default;
};

struct GroupSummary {
  std::uint32_t group = 0;
  std::uint32_t header_word = 0;   // the u32 at header byte 8
  std::uint16_t header_half = 0;   // the u16 at header byte 12
  friend bool operator==(const GroupSummary&, const GroupSummary&) = default;
};

struct ChunkAsset {
  RenderMesh mesh;
  std::vector<GroupSummary> groups;
  std::vector<std::uint8_t> geometry;  // the first min(length, 0x2E000) bytes of the file
  std::map<std::uint32_t, ChunkGroupSpan> group_index;
  std::uint64_t file_key = 0;
  std::uint64_t atlas_key = 0;
  std::uint16_t chunk = 0;
  core::model::MeshAtlas atlas;
};

// Where the remaster reads the game's files: by canonical id ("sys/7",
// "fe/3", "chunk/401"), and the boot executable; none when a read fails.
class GameFileSource {
 public:
  virtual ~GameFileSource() = default;
  virtual std::optional<std::vector<std::uint8_t>> read_game_file(std::string_view id) const = 0;
  virtual std::optional<core::release::BootExe> boot_executable() const = 0;
};

// What chunk building keeps for every chunk: the world-map place table (empty
// when unreadable), sys/7, and the field texture files read so far (none
// for a read that failed, which is not tried again).
struct WorldContext {
  std::vector<std::uint16_t> places;
  std::optional<std::vector<std::uint8_t>> sys7;
  std::map<std::uint32_t, std::optional<std::vector<std::uint8_t>>> field_textures;
};

WorldContext load_world_context(const GameFileSource& source);

// The chunk's asset: decoded, textured from sys/7, its field texture file,
// its neighbours' texture pages and its own, indexed and keyed; none when the
// chunk cannot be read or does not decode.
std::optional<ChunkAsset> build_chunk_asset(const GameFileSource& source, WorldContext& world, std::uint16_t chunk);

// Chunk numbers are 0 to 523 and 1328 to 2499.
bool is_chunk_number(std::uint32_t n);

// The chunks whose texture pages a chunk's image takes: for 324 and above
// the other three of its block of four, in order; none for the overworld.
std::vector<std::uint16_t> chunk_neighbours(std::uint16_t chunk);

// The 1-based place of the chunk in the world-map place table, 0 when absent.
std::uint32_t field_texture_number(std::span<const std::uint16_t> places, std::uint16_t chunk);

// Each draw group's span in the file, keyed by its offset; a group whose
// lists run past the file is left out, and a later group at one offset wins.
std::map<std::uint32_t, ChunkGroupSpan> index_chunk_groups(std::span<const std::uint8_t> file,
                                                           const core::world::ChunkGeometry& geometry);

std::vector<GroupSummary> group_summaries(std::span<const std::uint8_t> file,
                                          const core::world::ChunkGeometry& geometry);

// FNV-1a from "atlas" over the width and height (4 bytes each) and the pixels.
std::uint64_t atlas_key(const core::model::MeshAtlas& atlas);
std::uint64_t atlas_key(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> pixels);
// FNV-1a over the whole file.
std::uint64_t chunk_file_key(std::span<const std::uint8_t> file);

// The group number when `ram` holds exactly the group at `offset` as the
// chunk file has it; else the sentence why not.
std::expected<std::uint32_t, std::string> match_ram_group(const ChunkAsset& asset, std::uint32_t offset,
                                                          std::span<const std::uint8_t> ram);
// The same over a kept chunk's number, group index and geometry bytes.
std::expected<std::uint32_t, std::string> match_ram_group(std::uint16_t chunk,
                                                          const std::map<std::uint32_t, ChunkGroupSpan>& index,
                                                          std::span<const std::uint8_t> geometry, std::uint32_t offset,
                                                          std::span<const std::uint8_t> ram);

}  // namespace tw::remaster::assets
