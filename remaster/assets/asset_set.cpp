/*
 * Builds render assets on request and keeps them in the maps of one AssetSet, which the functions
 * here share and change. A request for a chunk, model or sky cell looks up its key, builds on a
 * miss, files the result or an empty optional for a failure, and stamps set.uses with set.tick.
 * Atlases from those builds go through add_atlas, which gives equal ones a single key.
 * drop_unused_entries ages entries by the stamps; nothing here advances set.tick, so the caller
 * must.
 */
#include "assets/asset_set.hpp"

#include <array>

#include "tw-core/edit/area/fingerprint.hpp"

namespace tw::remaster::assets {

namespace {

// Carries the hash on over the tile fields in list order, so the same tiles in another order give
// another key. Fields go in low byte first whatever the host's byte order: 0x7800 becomes 00 78.
std::uint64_t with_tiles(std::uint64_t key, const std::vector<core::model::AtlasTile>& tiles) {
  for (const core::model::AtlasTile& t : tiles) {
    const std::array<std::uint16_t, 8> v{t.tpage, t.clut, t.x, t.y, t.w, t.h, t.u0, t.v0};
    std::array<std::uint8_t, 16> b{};
    for (std::size_t i = 0; i < 8; ++i) {
      b[2 * i] = static_cast<std::uint8_t>(v[i]);
      b[2 * i + 1] = static_cast<std::uint8_t>(v[i] >> 8);
    }
    key = core::edit::fnv1a(key, b.data(), b.size());
  }
  return key;
}

Atlas atlas_of(core::model::MeshAtlas&& m) {
  Atlas a;
  a.pixels = std::move(m.rgba);
  a.tiles = std::move(m.tiles);
  a.width = m.width;
  a.height = m.height;
  return a;
}

// Walks the stamps, not the entries, so an entry without a stamp would stay. The first test keeps
// the unsigned subtraction from wrapping when a stamp is ahead of tick. A stamp of 0 stays at tick
// 599 and goes at 600.
template <typename Map, typename Uses>
void drop_aged(Map& entries, Uses& uses, std::uint64_t tick) {
  for (auto it = uses.begin(); it != uses.end();) {
    if (it->second <= tick && tick - it->second >= kAssetUnusedTicks) {
      // The entry goes first, while the iterator still holds its key.
      entries.erase(it->first);
      it = uses.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace

AssetSet new_asset_set(std::shared_ptr<const GameFileSource> source, DiscModelScan scan) {
  AssetSet set;
  // This dereferences source, so it must not be null, and it has to run before the move below
  // empties the pointer.
  set.world = load_world_context(*source);
  set.dynamic_areas = {VramRect{544, 256, 32, 128}};
  set.generation = 1;
  set.source = std::move(source);
  set.scan = std::move(scan);
  return set;
}

std::uint64_t add_atlas(AssetSet& set, Atlas atlas) {
  std::uint64_t key = atlas_key(atlas.width, atlas.height, atlas.pixels);
  auto it = set.atlases.find(key);
  // The first key covers size and pixels but not tiles, so a hit may belong to an atlas with other
  // tiles. Then the key is carried on over the tiles and looked up again.
  if (it != set.atlases.end() && it->second.tiles != atlas.tiles) {
    key = with_tiles(key, atlas.tiles);
    it = set.atlases.find(key);
  }
  set.uses.atlases[key] = set.tick;
  if (it != set.atlases.end()) return key;
  atlas.live_tiles.clear();
  // Stamp 0 differs from the generation 1 a new set starts with, so the emptied live_tiles does
  // not pass for current.
  atlas.stamp = 0;
  set.atlases.emplace(key, std::move(atlas));
  return key;
}

std::optional<std::pair<ChunkRef, std::uint64_t>> chunk_entry_or_load(AssetSet& set, std::uint16_t chunk) {
  auto it = set.chunks.find(chunk);
  if (it == set.chunks.end()) {
    std::optional<ChunkEntry> entry;
    if (auto asset = build_chunk_asset(*set.source, set.world, chunk)) {
      // add_atlas may settle on another key than asset->atlas_key, which leaves the tiles out, so
      // the entry keeps the key returned here.
      const std::uint64_t atlas = add_atlas(set, atlas_of(std::move(asset->atlas)));
      entry = ChunkEntry{std::move(asset->mesh),        std::move(asset->groups), std::move(asset->geometry),
                         std::move(asset->group_index), asset->file_key,          asset->chunk,
                         atlas};
    }
    it = set.chunks.emplace(chunk, std::move(entry)).first;
  }
  // Failures are stamped too, so a chunk that could not be built is tried again once its empty
  // entry has aged out.
  set.uses.chunks[chunk] = set.tick;
  if (!it->second) return std::nullopt;
  // On a hit add_atlas has not run; without this stamp the atlas would age out while its chunk
  // stayed.
  set.uses.atlases[it->second->atlas_key] = set.tick;
  return std::pair{ChunkRef{it->second->chunk, it->second->file_key}, it->second->atlas_key};
}

// The pointer leads into set.models: filing more models does not move the record, but dropping
// this one ends it.
const ModelRecord* model_entry_or_build(AssetSet& set, std::uint64_t key, std::optional<RamTmd> ram) {
  auto it = set.models.find(key);
  if (it == set.models.end()) {
    std::optional<ModelRecord> record;
    if (const auto scanned = set.scan.models.find(key); scanned != set.scan.models.end()) {
      record = build_model_record(key, scanned->second.origin, scanned->second.tmd);
    } else if (ram) {
      record = build_model_record(key, RamOrigin{ram->address}, ram->bytes);
    }
    // With neither a scanned copy nor RAM bytes an empty record is filed, and bytes offered later
    // under this key are ignored until it is dropped.
    it = set.models.emplace(key, std::move(record)).first;
  }
  set.uses.models[key] = set.tick;
  return it->second ? &*it->second : nullptr;
}

std::uint64_t atlas_for_model(AssetSet& set, std::uint64_t key, std::uint16_t area,
                              std::span<const std::uint16_t> vram) {
  CaptureTextureSource source(vram);
  return atlas_for_model(set, key, area, source);
}

// The first bake needs the model's record in the set, so model_entry_or_build must have succeeded
// for the key: at() throws when the key is absent, and a remembered failure has no record to
// dereference. Once a model and area pair is baked, the source is not looked at again.
std::uint64_t atlas_for_model(AssetSet& set, std::uint64_t key, std::uint16_t area, CaptureTextureSource& source) {
  const ModelAtlasKey at{key, area};
  set.uses.model_atlases[at] = set.tick;
  if (const auto it = set.model_atlases.find(at); it != set.model_atlases.end()) {
    set.uses.atlases[it->second] = set.tick;
    return it->second;
  }
  const ModelRecord& record = *set.models.at(key);
  // The bake gets its own copy, which leaves the filed record as it was for bakes in other areas.
  core::model::ViewMesh copy = record.decoded;
  const std::uint64_t atlas = add_atlas(set, atlas_of(core::model::build_mesh_atlas(copy, source.get())));
  set.model_atlases.emplace(at, atlas);
  return atlas;
}

std::pair<std::uint64_t, const SkyCellEntry*> sky_cell_entry_or_build(AssetSet& set, std::span<const std::uint8_t> group,
                                                                      std::span<const std::uint8_t> pool,
                                                                      CaptureTextureSource& source) {
  // The key comes from the group and pool bytes alone; the texture source has no part in it.
  const std::uint64_t key = sky_cell_key(group, pool);
  auto it = set.sky_cells.find(key);
  if (it == set.sky_cells.end()) {
    std::optional<SkyCellEntry> entry;
    if (auto cell = build_sky_cell(group, pool, source.get())) {
      const std::uint64_t atlas = add_atlas(set, atlas_of(std::move(cell->atlas)));
      entry = SkyCellEntry{std::move(cell->mesh), atlas};
    }
    it = set.sky_cells.emplace(key, std::move(entry)).first;
  }
  set.uses.sky_cells[key] = set.tick;
  if (it->second) set.uses.atlases[it->second->atlas_key] = set.tick;
  return {key, it->second ? &*it->second : nullptr};
}

std::pair<std::uint64_t, const SkyCellEntry*> sky_cell_entry_or_build(AssetSet& set, std::span<const std::uint8_t> group,
                                                                      std::span<const std::uint8_t> pool,
                                                                      const VramImage& vram) {
  CaptureTextureSource source(vram);
  return sky_cell_entry_or_build(set, group, pool, source);
}

std::optional<RamModel> ram_model_with_atlas(AssetSet& set, const GuestReader& read, std::uint32_t address,
                                             std::uint16_t area, std::span<const std::uint16_t> vram) {
  const auto copy = copy_guest_tmd(read, address);
  if (!copy) return std::nullopt;
  const auto key = tmd_content_key(*copy);
  if (!key) return std::nullopt;
  // The span views the local copy, which outlives the call. When the scan holds the same content,
  // the origin is the disc's and not this address.
  const ModelRecord* record = model_entry_or_build(set, *key, RamTmd{address, *copy});
  if (record == nullptr) return std::nullopt;
  ModelOrigin origin = record->origin;
  return RamModel{*key, atlas_for_model(set, *key, area, vram), std::move(origin)};
}

void drop_unused_entries(AssetSet& set) {
  drop_aged(set.chunks, set.uses.chunks, set.tick);
  drop_aged(set.models, set.uses.models, set.tick);
  drop_aged(set.sky_cells, set.uses.sky_cells, set.tick);
  drop_aged(set.model_atlases, set.uses.model_atlases, set.tick);
  // An atlas lives at least as long as what refers to it: every request of a
  // chunk, sky cell or area bake stamps its atlas too.
  drop_aged(set.atlases, set.uses.atlases, set.tick);
  // atlas_for_model does not stamp the model, so a model can age out while its bakes are fresh.
  // This runs after the drops above so that it sees which models and atlases are left.
  std::erase_if(set.model_atlases, [&](const auto& e) {
    if (set.models.contains(e.first.model) && set.atlases.contains(e.second)) return false;
    set.uses.model_atlases.erase(e.first);
    return true;
  });
}

}  // namespace tw::remaster::assets
