/*
 * Checks a TMD's header, decodes it and derives from the one decoded mesh both the object
 * signatures used for matching and the corners used for drawing. Any failed step gives no record
 * at all, never a partial one.
 */
#include "assets/model_record.hpp"

#include <fmt/format.h>

#include "assets/vram_source.hpp"
#include "tw-core/bytes/bytes.hpp"
#include "tw-core/model/mesh/atlas.hpp"

namespace tw::remaster::assets {

std::optional<ModelRecord> build_model_record(std::uint64_t key, ModelOrigin origin, std::span<const std::uint8_t> tmd) {
  // The size test stands first because the two loads after it read bytes 0 to 7.
  if (tmd.size() < 12 || core::load_u32le(tmd.data()) != 0x41 || (core::load_u32le(tmd.data() + 4) & 1) != 0) {
    return std::nullopt;
  }
  const std::uint32_t nobj = core::load_u32le(tmd.data() + 8);
  // The sum is taken in 64 bits; two objects need 12 + 56 = 68 bytes.
  if (nobj == 0 || nobj > kTmdMaxObjects || tmd.size() < 12 + 28ull * nobj) return std::nullopt;
  const auto objects = tmd_objects(tmd);
  if (!objects) return std::nullopt;
  auto decoded = core::model::decode_tmd_mesh(tmd);
  if (!decoded) return std::nullopt;

  std::vector<std::uint32_t> counts;
  counts.reserve(objects->size());
  for (const TmdObjectSpan& s : *objects) counts.push_back(s.n_vert);
  // Vertex counts {3, 3} give bases {0, 3}, the first vertex of each object in the merged mesh.
  const std::vector<std::uint32_t> bases = running_offsets(counts, 0);

  // A copy, since the atlas layout rewrites texture coordinates and the record keeps the file's
  // own.
  core::model::ViewMesh textured = *decoded;
  {
    const VramImage blank = vram_image_view(std::vector<std::uint16_t>(1024 * 512, 0));
    (void)core::model::build_mesh_atlas(textured, blank);  // only the layout is kept
  }
  ModelRecord record;
  record.origin = std::move(origin);
  // Must run before the decoded mesh is moved away below.
  record.object_signatures = object_signatures(*objects, *decoded);
  record.render_mesh = build_render_mesh(textured, bases);
  record.decoded = std::move(*decoded);
  record.key = key;
  return record;
}

std::string model_origin_label(const ModelOrigin& origin) {
  if (const auto* f = std::get_if<FileOrigin>(&origin)) return fmt::format("{}@{:#x}", f->name, f->offset);
  if (const auto* s = std::get_if<SlotOrigin>(&origin)) return fmt::format("{}#{}", s->name, s->slot);
  return fmt::format("RAM 0x{:08x}", std::get<RamOrigin>(origin).address);
}

}  // namespace tw::remaster::assets
