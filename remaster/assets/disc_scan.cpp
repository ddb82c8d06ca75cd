/*
 * Finds the TMD models in the game's files and indexes them by content key and by the shape of
 * their objects. Each file is searched word by word for a header; a candidate that passes the
 * decoding steps is cut to its own length and stored with its origin. The signature index leads
 * from an object's vertex and polygon counts back to the models and object numbers that have them.
 * Files are read in a fixed order, and the first copy of a model found gives its origin.
 */
#include "assets/disc_scan.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <fmt/format.h>

#include "assets/tmd.hpp"
#include "assets/vram_source.hpp"
#include "tw-core/model/mesh/view_mesh.hpp"
#include "tw-core/model/model/model_file.hpp"
#include "tw-core/npc/pack_header.hpp"

namespace tw::remaster::assets {

namespace {

// Byte offset in the file -> the model's slot.
std::map<std::uint64_t, std::uint64_t> slot_map(const std::string& name, std::span<const std::uint8_t> file,
                                                std::uint8_t kind) {
  std::map<std::uint64_t, std::uint64_t> slots;
  if (kind == 5) {
    const auto header = core::npc::parse_npc_pack_header(file);
    // A pack that does not parse gives no slots; its models can still be found and are then filed
    // by plain offset.
    if (!header) return slots;
    const std::uint64_t count = core::npc::npc_pack_model_count(*header, file).value_or(0);
    for (std::uint64_t k = 0; k < count; ++k) {
      const auto entry = core::npc::npc_pack_first_table_entry(*header, file, k);
      if (!entry) break;
      // The entry is a view into the file, so the distance between the pointers is its offset. An
      // empty entry is skipped but still uses up its number, and when two entries share an offset
      // the lower slot stays.
      if (!entry->empty()) slots.emplace(static_cast<std::uint64_t>(entry->data() - file.data()), k);
    }
  } else if (name == "sys/6") {
    // Parts 5 and 6 become slots 0 and 1.
    for (std::uint8_t part : {std::uint8_t{5}, std::uint8_t{6}}) {
      const auto parts = core::model::locate_model_parts(part, file);
      if (parts && parts->model) slots.emplace(parts->model->offset, part - 5);
    }
  }
  return slots;
}

// Copies the bytes rather than casting the pointer, so alignment does not matter, and swaps them
// on a big-endian host. The caller must ensure that o + 4 is within the file.
std::uint32_t u32_at(std::span<const std::uint8_t> f, std::size_t o) {
  std::uint32_t v = 0;
  std::memcpy(&v, f.data() + o, 4);
  return std::endian::native == std::endian::little ? v : std::byteswap(v);
}

// Id 0x41, flags 0 and 1 to 64 objects, read a word at a time.
bool tmd_header_at(std::span<const std::uint8_t> f, std::size_t o) {
  if (u32_at(f, o) != 0x41 || u32_at(f, o + 4) != 0) return false;
  const std::uint32_t objects = u32_at(f, o + 8);
  return objects >= 1 && objects <= 64;
}

}  // namespace

// Counts the decoded polygons per object and slot, then hands the table to the overload below.
// Polygons whose group or slot is out of range are left out, which keeps the indexing in bounds.
std::vector<ObjectSignature> object_signatures(std::span<const TmdObjectSpan> objects,
                                               const core::model::ViewMesh& decoded) {
  std::vector<core::model::ClassCounts> counts(decoded.groups.size());
  for (const core::model::ViewPolygon& p : decoded.polygons) {
    if (p.group < counts.size() && p.slot < 20) ++counts[p.group][p.slot];
  }
  return object_signatures(objects, counts);
}

std::vector<ObjectSignature> object_signatures(std::span<const TmdObjectSpan> objects,
                                               std::span<const core::model::ClassCounts> counts) {
  std::vector<ObjectSignature> signatures(objects.size());
  for (std::size_t i = 0; i < objects.size(); ++i) {
    signatures[i].vertices = objects[i].n_vert;
    // An object without a row of counts keeps its vertex count and zeros, so there is still one
    // signature for each object.
    if (i >= counts.size()) continue;
    for (std::size_t slot = 0; slot < 20; ++slot) {
      signatures[i].counts[slot] = static_cast<std::uint16_t>(counts[i][slot]);
    }
  }
  return signatures;
}

void scan_file_models(DiscModelScan& scan, const std::string& name, std::span<const std::uint8_t> file,
                      std::uint8_t kind) {
  if (file.size() <= 12) return;
  const std::map<std::uint64_t, std::uint64_t> slots = slot_map(name, file, kind);
  const std::size_t size = file.size();
  for (std::size_t o = 0; o + 12 < size; o += 4) {
    // A TMD starts with the byte 0x41 on a word boundary: go to the next one.
    const void* id = std::memchr(file.data() + o, 0x41, size - 12 - o);
    if (id == nullptr) break;
    const auto at = static_cast<std::size_t>(static_cast<const std::uint8_t*>(id) - file.data());
    // Rounds the hit down to its word, from which the loop steps on. With o at 8 and a hit at 13,
    // o becomes 12, the hit is refused and the search resumes at 16. Nothing is lost, as a 0x41 at
    // 12 would have been found first.
    o = at & ~std::size_t{3};
    if (at != o || !tmd_header_at(file, o)) continue;
    const std::span<const std::uint8_t> rest = file.subspan(o);
    const auto key = tmd_content_key(rest);
    // A model already found is skipped whole, so a second copy changes neither its origin nor the
    // signature index.
    if (!key || scan.models.contains(*key)) continue;
    const auto spans = tmd_objects(rest);
    if (!spans) continue;
    // The model's length is the furthest end of its vertices, normals and primitives, at 8 bytes a
    // vertex or normal: 10 vertices at offset 200 reach 280. It is capped at what is left of the
    // file.
    std::uint64_t extent = 0;
    for (const TmdObjectSpan& s : *spans) {
      extent = std::max<std::uint64_t>({extent, s.vertex_offset + 8ull * s.n_vert, s.normal_offset + 8ull * s.n_normal,
                                        s.primitive_offset + s.primitive_length});
    }
    const std::span<const std::uint8_t> cut = rest.first(static_cast<std::size_t>(std::min<std::uint64_t>(extent, rest.size())));
    const auto counts = core::model::count_tmd_polygons(cut);
    if (!counts) continue;
    const std::vector<ObjectSignature> signatures = object_signatures(*spans, *counts);
    for (std::size_t i = 0; i < signatures.size(); ++i) {
      // Several objects may share a signature, so each one holds a list. Nothing is indexed until
      // the checks above have passed, so the keys listed here also end up in scan.models.
      scan.signature_index[signatures[i]].emplace_back(*key, static_cast<std::uint16_t>(i));
    }
    // A model that starts exactly at a slot's offset is filed under that slot; otherwise its
    // origin is the file and offset alone.
    const auto slot = slots.find(o);
    ModelOrigin origin = slot != slots.end() ? ModelOrigin{SlotOrigin{slot->second, name, o}}
                                             : ModelOrigin{FileOrigin{name, o}};
    scan.models.emplace(*key, ScannedModel{std::move(origin), std::vector<std::uint8_t>(cut.begin(), cut.end())});
  }
}

DiscModelScan scan_disc_models(const GameFileSource& source) {
  DiscModelScan scan;
  for (std::uint8_t kind : kScannedKinds) {
    const FileKindRecord& record = file_kind_record(kind);
    for (std::uint32_t n = 0; n < record.count; ++n) {
      const std::string name = fmt::format("{}/{}", record.prefix, n);
      // A file that cannot be read is passed over and the scan goes on with the next number.
      if (const auto file = source.read_game_file(name)) scan_file_models(scan, name, *file, kind);
    }
  }
  return scan;
}

}  // namespace tw::remaster::assets
