// A capture is resolved against game memory as the game left it: whatever
// the bytes at its chunk groups, sky cells, part records and models, and
// whatever VRAM moves it names, the resolution must not crash, and what it
// draws keeps to the assets it names. The chunk's groups in RAM are the
// input's bytes, so `match_ram_group` meets every kind of near miss.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "assets/lookups.hpp"
#include "assets/resolve.hpp"
#include "tw-core/testing/chunks.hpp"
#include "tw-core/testing/models.hpp"

namespace {

using namespace tw::remaster;

// The address that data[0] stands for. Guest addresses below are mostly kBase plus an offset taken
// modulo the input size, so they land on input bytes whatever the input says.
constexpr std::uint32_t kBase = 0x80100000;

// A disc of chunk 401 alone.
class OneChunk final : public assets::GameFileSource {
 public:
  // Any id but chunk 401 gives nullopt, which is how a capture asking for chunk 402 reaches the
  // path of a chunk that can't be loaded.
  std::optional<std::vector<std::uint8_t>> read_game_file(std::string_view id) const override {
    if (id != "chunk/401") return std::nullopt;
    return chunk_;
  }
  std::optional<tw::core::release::BootExe> boot_executable() const override { return std::nullopt; }

 private:
  std::vector<std::uint8_t> chunk_ = tw::core::testing::varied_world_chunk(401);
};

// Chunk 401 built, one model scanned.
const assets::AssetSet& warm_set() {
  // Built once per process, since decoding a chunk and scanning a model for each input would slow
  // the fuzzing. Inputs work on copies and leave this set as it is.
  static const assets::AssetSet set = [] {
    auto disc = std::make_shared<OneChunk>();
    assets::DiscModelScan scan;
    assets::scan_file_models(scan, "toy/3", tw::core::testing::tmd_every_class(false, 6), 10);
    assets::AssetSet s = assets::new_asset_set(disc, std::move(scan));
    (void)assets::chunk_entry_or_load(s, 401);
    return s;
  }();
  return set;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 16) return 0;
  // The input as memory from kBase, repeated.
  const assets::GuestReader read = [&](std::uint32_t address, std::uint32_t length) {
    std::vector<std::uint8_t> out(length);
    // The sum is unsigned, so an address below kBase wraps round instead of going negative, and
    // the modulo still gives an index inside the input.
    for (std::uint32_t i = 0; i < length; ++i) out[i] = data[(address + i - kBase) % size];
    return out;
  };
  const auto byte = [&](std::size_t i) { return data[i % size]; };
  // Little-endian, and each index wraps through `byte`, so offsets near 100 are valid even for the
  // shortest accepted input of 16 bytes.
  const auto word = [&](std::size_t i) {
    return static_cast<std::uint32_t>(byte(i) | byte(i + 1) << 8 | byte(i + 2) << 16 | byte(i + 3) << 24);
  };

  // A fresh copy, so entries the resolution adds to or drops from the set don't carry over and a
  // crash can be replayed from its input alone.
  assets::AssetSet set = warm_set();
  scene::CaptureRecord c;
  c.tick_index = word(0) % 2000;
  c.area_word = static_cast<std::uint16_t>(word(4));
  c.tick_start_byte = byte(6) % 4;
  scene::ChunkDraw chunk;
  chunk.chunk_id = byte(7) % 2 == 0 ? 401 : 402;
  // Each real group offset is paired with an address chosen modulo the input size, so the offset
  // lookup succeeds and the comparison with RAM is what gets tested.
  for (const auto& [offset, span] : set.chunks.at(401)->group_index) {
    chunk.meshes.push_back({offset, 401, 0, kBase + static_cast<std::uint32_t>(span.start % size), 0});
  }
  // One more offset straight from the input, for the case of an offset the chunk may not have.
  chunk.meshes.push_back({word(8), 401, 0, kBase, 0});
  c.chunks = {chunk};
  for (std::uint32_t k = 0; k < 2; ++k) {
    scene::SkyCellDraw sky;
    sky.group_address = kBase + word(12 + 4 * k) % static_cast<std::uint32_t>(size);
    sky.pool_address = kBase + word(20 + 4 * k) % static_cast<std::uint32_t>(size);
    sky.offset_x_index = byte(28 + k);
    sky.offset_z_index = byte(30 + k);
    c.sky_cells.push_back(sky);
  }
  for (std::uint32_t k = 0; k < 3; ++k) {
    scene::ModelGroup g;
    g.kind = byte(32 + k) % 6;
    g.owner_id = static_cast<std::uint16_t>(k);
    g.owner_record = kBase + word(36 + 4 * k) % static_cast<std::uint32_t>(size);
    g.tmd_address = kBase + word(48 + 4 * k) % static_cast<std::uint32_t>(size);
    for (std::uint32_t p = 0; p < byte(60 + k) % 4; ++p) {
      scene::ModelPartDraw d;
      d.part_record = kBase + word(64 + 4 * p) % static_cast<std::uint32_t>(size);
      // The vertex count comes from a different byte than the record address, so it can disagree
      // with the count the record states.
      d.vertices.resize(byte(80 + p) % 16);
      g.draws.push_back(d);
    }
    c.model_groups.push_back(g);
  }
  for (std::uint32_t k = 0; k < byte(90) % 3; ++k) {
    // The width and height are raw signed 16-bit values, so zero and negative sizes occur. Only
    // the destination is kept inside the 1024 x 512 words.
    c.vram_moves.push_back({{0, 0, static_cast<std::int16_t>(word(92 + 8 * k)), static_cast<std::int16_t>(word(94 + 8 * k))},
                            static_cast<std::uint16_t>(word(96 + 8 * k) % 1024),
                            static_cast<std::uint16_t>(word(98 + 8 * k) % 512)});
  }
  static const std::vector<std::uint16_t> vram(1024 * 512, 0x1234);
  const assets::ResolvedScene r = assets::resolve_capture(set, c, read, vram);

  for (const assets::SceneDraw& d : r.scene_draws) {
    const assets::RenderMesh* mesh = assets::asset_entry_by_id(set, d.asset);
    // A draw must name a mesh and an atlas the set still holds once the resolution has returned,
    // as a renderer would look them up then.
    if (mesh == nullptr || assets::asset_entry_by_key(set, d.atlas) == nullptr) std::abort();
    for (std::uint32_t g : d.groups) {
      if (g >= mesh->group_ranges.size()) std::abort();
    }
  }
  for (const assets::CharacterDraw& d : r.character_draws) {
    const auto& models = set.models;
    // std::get throws when the asset isn't a ModelRef, and since nothing catches it, that ends the
    // run just as an abort does.
    const auto it = models.find(std::get<assets::ModelRef>(d.asset).key);
    if (it == models.end() || !it->second) std::abort();
    for (const assets::PartDraw& p : d.parts) {
      if (p.object >= it->second->object_signatures.size()) std::abort();
    }
  }
  for (const assets::AtlasUpdate& u : r.atlas_updates) {
    // Four bytes a pixel. The product starts from size_t, so it can't overflow a narrower type.
    if (u.pixels.size() != std::size_t{u.width} * u.height * 4) std::abort();
  }
  return 0;
}
